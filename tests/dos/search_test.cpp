// searchpath: the current directory first, then the PATH in order.
#include <filesystem>

#include "dos_fixture.h"

namespace {

using SearchTest = DosTest;

// JUMP.BAT lies in both C:\UTIL and D:\BIN, and ONLY.COM in C:\DOS alone, so each result shows
// which folder the search stopped at. The file names on disk mix cases, yet the paths come back in
// capitals.
TEST_F(SearchTest, CurrentDirectoryComesBeforeThePathInItsOrder)
{
    const std::string d_root = mount_new('D');
    for (const std::string& folder : {c_root + "/dos", c_root + "/util", c_root + "/start", d_root + "/bin"}) {
        std::filesystem::create_directory(folder);
    }
    support::write_file(c_root + "/util/jump.bat", "u");
    support::write_file(d_root + "/bin/JUMP.BAT", "d");
    support::write_file(c_root + "/dos/ONLY.COM", "o");
    std::filesystem::create_directory(c_root + "/util/DIRNAME");
    // The missing folder, the empty entry, the odd drive name and the name with a blank must be
    // passed over without ending the search. D:\BIN has blanks around it and a closing backslash,
    // and must still give D:\BIN\JUMP.BAT with single backslashes.
    host::set_dos_path("C:\\MISSING;C:\\DOS; D:\\BIN\\ ;;C:\\UTIL;NOWHERE:\\X;C:\\BAD NAME");
    ASSERT_EQ(dos::chdir("C:\\START"), 0);

    EXPECT_STREQ(dos::searchpath("JUMP.BAT"), "D:\\BIN\\JUMP.BAT");
    EXPECT_STREQ(dos::searchpath("only.com"), "C:\\DOS\\ONLY.COM");
    EXPECT_EQ(dos::searchpath("NONE.BAT"), nullptr);
    EXPECT_EQ(dos::searchpath("DIRNAME"), nullptr);  // directories are not files
    EXPECT_EQ(dos::searchpath(""), nullptr);
    EXPECT_EQ(dos::searchpath(nullptr), nullptr);

    support::write_file(c_root + "/start/Jump.Bat", "here");
    EXPECT_STREQ(dos::searchpath("JUMP.BAT"), "C:\\START\\JUMP.BAT");
    // The result goes straight into unlink, so it must name the copy in C:\START. With that copy
    // and then the one on D: gone, the search falls through to C:\UTIL.
    EXPECT_EQ(dos::unlink(dos::searchpath("JUMP.BAT")), 0);
    std::filesystem::remove(d_root + "/bin/JUMP.BAT");
    EXPECT_STREQ(dos::searchpath("JUMP.BAT"), "C:\\UTIL\\JUMP.BAT");
}

TEST_F(SearchTest, ABareDriveInThePathIsThatDrivesCurrentDirectory)
{
    const std::string d_root = mount_new('D');
    std::filesystem::create_directory(d_root + "/BIN");
    support::write_file(d_root + "/BIN/JUMP.BAT", "d");
    ASSERT_EQ(dos::chdir("D:\\BIN"), 0);
    // With no backslash after the colon, the entry follows later chdir calls: the same PATH gives
    // D:\BIN first and the root of D: afterwards.
    host::set_dos_path("D:");
    EXPECT_STREQ(dos::searchpath("JUMP.BAT"), "D:\\BIN\\JUMP.BAT");
    support::write_file(d_root + "/JUMP.BAT", "root");
    ASSERT_EQ(dos::chdir("D:\\"), 0);
    std::filesystem::remove(d_root + "/BIN/JUMP.BAT");
    EXPECT_STREQ(dos::searchpath("JUMP.BAT"), "D:\\JUMP.BAT");
}

TEST_F(SearchTest, EmptyPathSearchesOnlyTheCurrentDirectory)
{
    std::filesystem::create_directory(c_root + "/dos");
    support::write_file(c_root + "/dos/TOOL.EXE", "t");
    EXPECT_EQ(dos::searchpath("TOOL.EXE"), nullptr);
    support::write_file(c_root + "/TOOL.EXE", "t");
    EXPECT_STREQ(dos::searchpath("TOOL.EXE"), "C:\\TOOL.EXE");
    // A name that carries its own drive and folder is found there, though the bare name did not
    // reach C:\DOS.
    EXPECT_STREQ(dos::searchpath("C:\\DOS\\TOOL.EXE"), "C:\\DOS\\TOOL.EXE");
}

}  // namespace
