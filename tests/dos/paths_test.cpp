// Drives, current directories and the mapping of DOS paths to host paths.
#include <filesystem>

#include "dos_fixture.h"

namespace {

using PathTest = DosTest;

TEST_F(PathTest, NamesMatchWhateverTheirCaseAndNewOnesAreUpperCase)
{
    support::write_file(c_root + "/readme.txt", "lower");
    EXPECT_EQ(read_stream("C:\\README.TXT", "rb"), "lower");
    EXPECT_EQ(read_stream("c:\\ReadMe.Txt", "rb"), "lower");
    EXPECT_EQ(host::host_path("C:\\README.TXT"), c_root + "/readme.txt");

    EXPECT_EQ(write_stream("C:\\new.dat", "wb", "x"), 0);
    EXPECT_EQ(dos::mkdir("C:\\sub"), 0);
    EXPECT_EQ(support::list_dir(c_root), (std::vector<std::string>{"NEW.DAT", "SUB", "readme.txt"}));
    EXPECT_EQ(host::host_path("C:\\sub\\later.txt"), c_root + "/SUB/LATER.TXT");
}

TEST_F(PathTest, DotsAndForwardSlashesResolveAndNeverLeaveTheRoot)
{
    ASSERT_EQ(dos::mkdir("C:\\A"), 0);
    ASSERT_EQ(dos::mkdir("C:\\A\\B"), 0);
    const struct {
        const char* path;
        std::string host;
    } cases[] = {
        {"C:\\", c_root},
        {"C:\\..", c_root},
        {"C:\\..\\..\\..\\A", c_root + "/A"},
        {"C:\\A\\.\\B\\..\\..\\..\\X.TXT", c_root + "/X.TXT"},
        {"C:/A/B", c_root + "/A/B"},
        {"C:\\A\\B\\", c_root + "/A/B"},
        {"..\\..\\A", c_root + "/A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::host_path(c.path), c.host) << c.path;
    }
}

TEST_F(PathTest, ImpossibleNamesAndPathsAreRefused)
{
    const char* refused[] = {
        "",
        "C:\\TOOLONGNAME.TXT",
        "C:\\NAME.TEXT",
        "C:\\.TXT",
        "C:\\NAME.",
        "C:\\A.B.C",
        "C:\\TWO WORDS",
        "C:\\STAR*.TXT",
        "C:\\Q?",
        "C:\\A+B",
        "C:\\A,B",
        "C:\\A;B",
        "C:\\A=B",
        "C:\\A<B",
        "C:\\A>B",
        "C:\\A[B]",
        "C:\\A|B",
        "C:\\A\"B",
        "C:\\A\\\\B",
        "C:\\MISSING\\FILE.TXT",
        "1:\\X",
        "D:\\X",
        "C:\\...",
    };
    for (const char* path : refused) {
        EXPECT_EQ(host::host_path(path), "") << path;
        EXPECT_EQ(dos::open(path, dos::open_write_only | dos::open_create | dos::open_binary), -1) << path;
        EXPECT_EQ(dos::fopen(path, "w"), nullptr) << path;
    }
    EXPECT_EQ(support::list_dir(c_root), std::vector<std::string>{});
}

TEST_F(PathTest, DirectoryPathsLongerThanDosKeepsFail)
{
    std::string path = "C:";
    for (int i = 0; i < 6; ++i) {
        path += "\\DIRECTRY";
        ASSERT_EQ(dos::mkdir(path.c_str()), 0) << path;
    }
    // 53 characters so far: a ninth-character name reaches the limit of 63.
    EXPECT_EQ(dos::mkdir((path + "\\DIRECTO.RY").c_str()), -1);
    const std::string longest = path + "\\DIRECT.RY";
    ASSERT_EQ(dos::mkdir(longest.c_str()), 0);
    EXPECT_EQ(dos::chdir(longest.c_str()), 0);
    char directory[dos::MAXDIR];
    ASSERT_EQ(dos::getcurdir(3, directory), 0);
    EXPECT_EQ(std::string(directory).size(), 63u);
    EXPECT_EQ(write_stream("FILE.TXT", "wb", "in"), 0);
    EXPECT_EQ(dos::mkdir("X"), -1);

    // A deeper folder made on the host cannot become current either.
    std::filesystem::create_directory(host::host_path(longest) + "/X");
    EXPECT_EQ(dos::chdir("X"), -1);
    std::string error;
    EXPECT_FALSE(host::set_start(longest + "\\X", &error));
    EXPECT_EQ(dos::fopen("X\\FILE.TXT", "wb"), nullptr);
    ASSERT_EQ(dos::getcurdir(3, directory), 0);
    EXPECT_EQ(std::string(directory).size(), 63u);
    EXPECT_EQ(dos::chdir(".."), 0);
}

TEST_F(PathTest, SymbolicLinksLeadingOutsideTheDriveAreRefused)
{
    const std::string outside = support::make_temp_dir("dos-outside");
    support::write_file(outside + "/SECRET.TXT", "secret");
    make_link(outside, c_root + "/OUT");
    make_link((outside + "/SECRET.TXT"), c_root + "/SECRET.TXT");
    std::filesystem::create_directory(c_root + "/REAL");
    support::write_file(c_root + "/REAL/IN.TXT", "inside");
    make_link((c_root + "/REAL"), c_root + "/ALIAS");

    EXPECT_EQ(dos::fopen("C:\\OUT\\SECRET.TXT", "rb"), nullptr);
    EXPECT_EQ(dos::fopen("C:\\SECRET.TXT", "rb"), nullptr);
    EXPECT_EQ(dos::fopen("C:\\OUT\\NEW.TXT", "wb"), nullptr);
    EXPECT_EQ(dos::unlink("C:\\SECRET.TXT"), -1);
    EXPECT_EQ(dos::chdir("C:\\OUT"), -1);
    EXPECT_EQ(dos::mkdir("C:\\OUT\\SUB"), -1);
    EXPECT_EQ(support::list_dir(outside), std::vector<std::string>{"SECRET.TXT"});
    EXPECT_EQ(read_stream("C:\\ALIAS\\IN.TXT", "rb"), "inside");
}

TEST_F(PathTest, PipesInTheHostFolderAreNoFiles)
{
    // Opening a pipe for reading would wait for a writer for ever.
    make_pipe(c_root + "/PIPE.DAT");
    EXPECT_EQ(dos::open("C:\\PIPE.DAT", dos::open_read_only | dos::open_binary), -1);
    EXPECT_EQ(dos::fopen("C:\\PIPE.DAT", "rb"), nullptr);
    EXPECT_EQ(dos::fopen("C:\\PIPE.DAT", "w"), nullptr);
    EXPECT_EQ(dos::open("C:\\PIPE.DAT", dos::open_write_only | dos::open_create | dos::open_truncate), -1);
}

TEST_F(PathTest, EachDriveKeepsItsOwnCurrentDirectory)
{
    const std::string d_root = mount_new('D');
    ASSERT_EQ(dos::mkdir("C:\\ONE"), 0);
    ASSERT_EQ(dos::mkdir("D:\\TWO"), 0);
    ASSERT_EQ(dos::mkdir("D:\\TWO\\DEEP"), 0);

    EXPECT_EQ(dos::chdir("C:\\ONE"), 0);
    EXPECT_EQ(dos::chdir("D:\\TWO"), 0);
    EXPECT_EQ(dos::chdir("D:DEEP"), 0);
    EXPECT_EQ(dos::getdisk(), 2);  // chdir never changes the drive

    char directory[dos::MAXDIR];
    ASSERT_EQ(dos::getcurdir(0, directory), 0);
    EXPECT_STREQ(directory, "ONE");
    ASSERT_EQ(dos::getcurdir(4, directory), 0);
    EXPECT_STREQ(directory, "TWO\\DEEP");
    ASSERT_EQ(dos::getcurdir(1, directory), -1);  // A: is not mounted

    // Relative names go to the current directory of the drive they name.
    EXPECT_EQ(write_stream("D:FILE.TXT", "wb", "d"), 0);
    EXPECT_EQ(write_stream("FILE.TXT", "wb", "c"), 0);
    EXPECT_EQ(support::read_file(d_root + "/TWO/DEEP/FILE.TXT"), "d");
    EXPECT_EQ(support::read_file(c_root + "/ONE/FILE.TXT"), "c");

    EXPECT_EQ(dos::chdir("C:\\NOWHERE"), -1);
    ASSERT_EQ(dos::getcurdir(3, directory), 0);
    EXPECT_STREQ(directory, "ONE");
    EXPECT_EQ(dos::chdir("\\"), 0);
    ASSERT_EQ(dos::getcurdir(0, directory), 0);
    EXPECT_STREQ(directory, "");
}

TEST_F(PathTest, SelectingADriveThatIsNotMountedLeavesTheCurrentDrive)
{
    EXPECT_EQ(dos::setdisk(3), 26);
    EXPECT_EQ(dos::getdisk(), 2);
    dos::setdisk(-1);
    dos::setdisk(26);
    EXPECT_EQ(dos::getdisk(), 2);
    mount_new('D');
    dos::setdisk(3);
    EXPECT_EQ(dos::getdisk(), 3);
}

TEST_F(PathTest, ResetUnmountsEverythingAndSelectsA)
{
    support::reset_machine();
    EXPECT_EQ(dos::getdisk(), 0);
    EXPECT_EQ(host::host_path("C:\\X"), "");
    char directory[dos::MAXDIR];
    EXPECT_EQ(dos::getcurdir(0, directory), -1);
    std::string error;
    EXPECT_TRUE(host::mount('c', c_root, -1, &error)) << error;
    EXPECT_FALSE(host::mount('C', c_root, -1, &error));
    EXPECT_FALSE(host::mount('C', c_root + "/missing", -1, &error));
    EXPECT_FALSE(host::mount('1', c_root, -1, &error));
}

TEST_F(PathTest, StartSelectsDriveAndDirectory)
{
    std::filesystem::create_directory(c_root + "/install");
    dos::setdisk(0);
    mount_new('A');
    dos::setdisk(0);
    std::string error;
    ASSERT_TRUE(host::set_start("C:\\INSTALL", &error)) << error;
    EXPECT_EQ(dos::getdisk(), 2);
    char directory[dos::MAXDIR];
    ASSERT_EQ(dos::getcurdir(0, directory), 0);
    EXPECT_STREQ(directory, "INSTALL");

    EXPECT_FALSE(host::set_start("C:\\NOTHERE", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(host::set_start("E:\\", &error));
    EXPECT_EQ(dos::getdisk(), 2);
}

TEST_F(PathTest, MkdirMakesOneLevelAndUnlinkDeletesOnlyFiles)
{
    EXPECT_EQ(dos::mkdir("C:\\A\\B"), -1);
    EXPECT_EQ(dos::mkdir("C:\\A"), 0);
    EXPECT_EQ(dos::mkdir("C:\\A"), -1);
    EXPECT_EQ(dos::mkdir("C:\\"), -1);
    EXPECT_EQ(dos::unlink("C:\\A"), -1);
    EXPECT_EQ(dos::unlink("C:\\MISSING.TXT"), -1);
    support::write_file(c_root + "/A/gone.txt", "");
    EXPECT_EQ(dos::unlink("C:\\A\\GONE.TXT"), 0);
    EXPECT_FALSE(support::file_exists(c_root + "/A/gone.txt"));
}

}  // namespace
