// What qnpack leaves in a folder: a failed pack no temporary file and the
// old output as it was, a killed one a temporary that the next writer in
// that folder removes, and the read-only verbs nothing touched at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>

#include "platform/host/dos/temporary_files.h"
#include "testing/test_support.h"

namespace {

// The host folder's entries that look like temporary files.
std::vector<std::string> temporaries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const std::string& name : support::list_dir(folder)) {
        if (name.rfind(".qn", 0) == 0) {
            names.push_back(name);
        }
    }
    return names;
}

std::string noise(std::size_t size)
{
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    return bytes;
}

// qnpack pack under a file size limit of 1 KiB, so that its writes fail
// once the output grows past it; killed by SIGXFSZ unless told to ignore it.
support::run_result pack_limited(const std::string& folder, bool survive)
{
    const std::string script = std::string(survive ? "trap '' XFSZ; " : "") + "ulimit -f 2; exec \"$0\" \"$@\"";
    return support::run_program({"/bin/sh", "-c", script, QNPACK_BINARY, "pack", "BIG.BI_", "BIG.BIN"}, "", folder);
}

TEST(replaced_output, a_failed_pack_leaves_no_temporary_and_a_killed_ones_goes_next_time)
{
    const std::string folder = support::make_temp_dir("pack-output");
    support::write_file(folder + "/BIG.BIN", noise(200000));
    support::write_file(folder + "/BIG.BI_", "old");

    support::run_result r = pack_limited(folder, false);
    ASSERT_EQ(r.code, 128 + SIGXFSZ) << r.err;
    ASSERT_EQ(temporaries(folder).size(), 1u) << "a killed pack leaves its temporary file";
    EXPECT_EQ(support::read_file(folder + "/BIG.BI_"), "old");

    r = pack_limited(folder, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("BIG.BI_: write error"), std::string::npos) << r.err;
    EXPECT_EQ(temporaries(folder), std::vector<std::string>{}) << "the failed pack's own, and the killed one's";
    EXPECT_EQ(support::read_file(folder + "/BIG.BI_"), "old");

    r = support::run_program({QNPACK_BINARY, "pack", "BIG.BI_", "BIG.BIN"}, "", folder);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(support::list_dir(folder), (std::vector<std::string>{"BIG.BIN", "BIG.BI_"}));
}

TEST(replaced_output, list_and_test_touch_no_leftover_and_extract_removes_it)
{
    const std::string folder = support::make_temp_dir("pack-leftover");
    support::write_file(folder + "/SMALL.TXT", "a small file\n");
    support::run_result r = support::run_program({QNPACK_BINARY, "pack", "SMALL.TX_", "SMALL.TXT"}, "", folder);
    ASSERT_EQ(r.code, 0) << r.err;
    std::filesystem::remove(folder + "/SMALL.TXT");

    unsigned long long start = 0;
    unsigned long long pid_namespace = 0;
    std::string boot;
    ASSERT_TRUE(host::temporary_files::own_identity(&start, &pid_namespace, &boot));
    const std::string leftover = host::temporary_files::name_for(support::ended_pid(), 1, start, pid_namespace, boot);
    support::write_file(folder + "/" + leftover, "cut");

    for (const char* verb : {"list", "test"}) {
        r = support::run_program({QNPACK_BINARY, verb, "SMALL.TX_"}, "", folder);
        EXPECT_EQ(r.code, 0) << verb << ": " << r.err;
        EXPECT_TRUE(support::file_exists(folder + "/" + leftover)) << verb;
    }
    r = support::run_program({QNPACK_BINARY, "extract", "SMALL.TX_"}, "", folder);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(support::list_dir(folder), (std::vector<std::string>{"SMALL.TXT", "SMALL.TX_"}));
}

}  // namespace
