// Nothing outside a mounted folder is reached, also while another process
// keeps swapping names inside it between real entries and links to
// outside: the check and the act on a path are one step.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "dos_fixture.h"
#include "platform/host/dos/dos_host_files.h"
#include "platform/host/dos/dos_state.h"

namespace {

// The two ways of resolving beneath a root: openat2, and the walk over
// components used where the host lacks it.
class ContainmentRaceTest : public DosTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        DosTest::SetUp();
        host::dos_state::use_component_walk(GetParam());
    }
};

bool is_link(const std::string& path)
{
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path));
}

// Swaps QN/QNE.EXE with a link to a file outside, and DIR with a link to
// a folder outside, each in one step, until told to stop.
void keep_swapping(const std::string& c_root, const std::string& outside, const std::atomic<bool>& stop,
                   std::atomic<long>& swaps)
{
    const std::string exe = c_root + "/QN/QNE.EXE";
    const std::string exe_alt = c_root + "/QN/.alt";
    const std::string dir = c_root + "/DIR";
    const std::string dir_alt = c_root + "/.alt";
    while (!stop) {
        if (::renameat2(AT_FDCWD, exe_alt.c_str(), AT_FDCWD, exe.c_str(), RENAME_EXCHANGE) == 0) {
            ++swaps;
        } else {
            support::write_file(exe + ".new", "inside");  // the installer deleted it: put one back
            std::rename((exe + ".new").c_str(), exe.c_str());
        }
        if (!is_link(exe) && !is_link(exe_alt)) {
            // A replacement landed on the link: make another.
            std::filesystem::remove(exe_alt);
            std::filesystem::create_symlink(outside + "/OUT.EXE", exe_alt);
        }
        if (::renameat2(AT_FDCWD, dir_alt.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) == 0) {
            ++swaps;
        }
    }
}

TEST_P(ContainmentRaceTest, SwappedLinksNeverLetAnythingOutsideChange)
{
    const std::string outside = support::make_temp_dir("dos-race-outside");
    support::write_file(outside + "/OUT.EXE", "outside");
    std::filesystem::create_directory(outside + "/FOLDER");
    support::write_file(outside + "/FOLDER/FILE.TXT", "outside");
    std::filesystem::create_directory(c_root + "/QN");
    support::write_file(c_root + "/QN/QNE.EXE", "inside");
    std::filesystem::create_symlink(outside + "/OUT.EXE", c_root + "/QN/.alt");
    std::filesystem::create_directory(c_root + "/DIR");
    support::write_file(c_root + "/DIR/FILE.TXT", "inside");
    std::filesystem::create_symlink(outside + "/FOLDER", c_root + "/.alt");

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper(keep_swapping, c_root, outside, std::cref(stop), std::ref(swaps));
    long reads_outside = 0;
    for (int round = 0; round < 500; ++round) {
        for (const char* file : {"C:\\QN\\QNE.EXE", "C:\\DIR\\FILE.TXT"}) {
            if (dos::FILE* stream = dos::fopen(file, "wb")) {
                dos::fputs("written", stream);
                dos::fclose(stream);
            }
            for (const int access : {dos::open_read_write, dos::open_write_only | dos::open_truncate}) {
                const int handle = dos::open(file, access | dos::open_binary);
                if (handle >= 0) {
                    dos::_write(handle, "X", 1);
                    dos::close(handle);
                }
            }
            if (dos::FILE* stream = dos::fopen(file, "a")) {
                dos::fputs("more", stream);
                dos::fclose(stream);
            }
            if (dos::FILE* stream = dos::fopen(file, "rb")) {
                char bytes[16] = {};
                dos::fread(bytes, 1, sizeof bytes - 1, stream);
                reads_outside += std::string(bytes) == "outside" ? 1 : 0;
                dos::fclose(stream);
            }
            if (round % 3 == 0) {
                dos::unlink(file);
            }
        }
        const std::string folder = "C:\\DIR\\S" + std::to_string(round);
        dos::mkdir(folder.c_str());
        if (dos::chdir("C:\\DIR") == 0) {
            dos::FILE* stream = dos::fopen("C:HERE.TXT", "w");
            if (stream != nullptr) {
                dos::fclose(stream);
            }
            dos::chdir("C:\\");
        }
    }
    stop = true;
    swapper.join();

    EXPECT_GT(swaps.load(), 0);
    EXPECT_EQ(reads_outside, 0);
    EXPECT_FALSE(is_link(outside + "/OUT.EXE"));
    EXPECT_EQ(support::read_file(outside + "/OUT.EXE"), "outside");
    EXPECT_EQ(support::list_dir(outside), (std::vector<std::string>{"FOLDER", "OUT.EXE"}));
    EXPECT_EQ(support::list_dir(outside + "/FOLDER"), std::vector<std::string>{"FILE.TXT"});
    EXPECT_EQ(support::read_file(outside + "/FOLDER/FILE.TXT"), "outside");
}

INSTANTIATE_TEST_SUITE_P(Resolution, ContainmentRaceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& mode) {
                             return mode.param ? "ComponentWalk" : "Openat2";
                         });

}  // namespace
