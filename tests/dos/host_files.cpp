// Host-side file changes for the DOS tests.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ctime>
#include <string>

// Helpers for the tests that change host files with direct POSIX calls, behind the DOS layer; each
// checks that its call returned 0 and shows the path when it did not.
void make_read_only(const std::string& host_file)
{
    ASSERT_EQ(::chmod(host_file.c_str(), 0444), 0) << host_file;
}

void set_host_time(const std::string& host_file, std::time_t when)
{
    // Zeroed first, so the nanoseconds stay 0 and both stamps are whole seconds.
    timespec times[2]{};
    times[0].tv_sec = when;
    times[1].tv_sec = when;
    ASSERT_EQ(::utimensat(AT_FDCWD, host_file.c_str(), times, 0), 0) << host_file;
}

void make_link(const std::string& target, const std::string& link)
{
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
}

void make_pipe(const std::string& host_file)
{
    ASSERT_EQ(::mkfifo(host_file.c_str(), 0644), 0) << host_file;
}
