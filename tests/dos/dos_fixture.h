// A machine with a scratch folder mounted as drive C:, for the DOS file
// service tests.
#pragma once

#include <gtest/gtest.h>

#include <ctime>

#include <string>

#include "platform/dos.h"
#include "platform/host.h"
#include "testing/test_support.h"

// Host-side changes a test makes behind the DOS layer's back (host_files.cpp).
void make_read_only(const std::string& host_file);
void set_host_time(const std::string& host_file, std::time_t when);
void make_link(const std::string& target, const std::string& link);
void make_pipe(const std::string& host_file);

class DosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_machine();
        c_root = mount_new('C');
        dos::setdisk(2);
    }

    void TearDown() override
    {
        support::reset_machine();
    }

    // A new scratch folder mounted as a drive; free_bytes < 0 is unlimited.
    std::string mount_new(char letter, long long free_bytes = -1)
    {
        const std::string folder = support::make_temp_dir(std::string("dos-") + letter);
        std::string error;
        EXPECT_TRUE(host::mount(letter, folder, free_bytes, &error)) << error;
        return folder;
    }

    // The whole file through a stream opened with the given mode.
    static std::string read_stream(const char* path, const char* mode)
    {
        dos::FILE* file = dos::fopen(path, mode);
        EXPECT_NE(file, nullptr) << path;
        std::string text;
        if (file != nullptr) {
            for (int c = dos::fgetc(file); c >= 0; c = dos::fgetc(file)) {
                text += static_cast<char>(c);
            }
            dos::fclose(file);
        }
        return text;
    }

    // Writes bytes through a stream; the result of fclose.
    static int write_stream(const char* path, const char* mode, const std::string& bytes)
    {
        dos::FILE* file = dos::fopen(path, mode);
        EXPECT_NE(file, nullptr) << path;
        if (file == nullptr) {
            return -2;
        }
        EXPECT_EQ(dos::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        return dos::fclose(file);
    }

    std::string c_root;
};
