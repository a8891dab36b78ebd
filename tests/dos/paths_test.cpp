// Drives, current directories and the mapping of DOS paths to host paths.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "dos_fixture.h"

namespace {

// Checks how DOS paths become host paths, which names and links are refused, and how drives,
// current directories and failure reasons behave. The tests set up the host folder behind C:, act
// through the dos calls, and compare the outcome with host::host_path, with file contents or with
// the folder's own listing, so that both sides of the mapping are seen. Tests that need further
// drives mount them. The fixture class adds one helper that tries several ways through a folder
// which must lead nowhere.
class PathTest : public DosTest {
protected:
    // Nothing reaches through folder (a DOS path) to its file name or beside it.
    static void expect_no_way_through(const std::string& folder, const std::string& name)
    {
        const std::string file = folder + "\\" + name;
        EXPECT_EQ(dos::fopen(file.c_str(), "rb"), nullptr) << file;
        EXPECT_EQ(dos::open(file.c_str(), dos::open_read_write), -1) << file;
        EXPECT_EQ(dos::fopen(file.c_str(), "wb"), nullptr) << file;
        // A name that is not there yet is tried too: creating it depends on the folder alone, so a
        // check made only on files that exist would let it through.
        EXPECT_EQ(dos::fopen((folder + "\\NEW.TXT").c_str(), "wb"), nullptr) << folder;
        EXPECT_EQ(dos::unlink(file.c_str()), -1) << file;
        EXPECT_EQ(dos::chdir(folder.c_str()), -1) << folder;
        EXPECT_EQ(dos::mkdir((folder + "\\SUB").c_str()), -1) << folder;
    }
};

TEST_F(PathTest, NamesMatchWhateverTheirCaseAndNewOnesAreUpperCase)
{
    support::write_file(c_root + "/readme.txt", "lower");
    EXPECT_EQ(read_stream("C:\\README.TXT", "rb"), "lower");
    EXPECT_EQ(read_stream("c:\\ReadMe.Txt", "rb"), "lower");
    EXPECT_EQ(host::host_path("C:\\README.TXT"), c_root + "/readme.txt");

    EXPECT_EQ(write_stream("C:\\new.dat", "wb", "x"), 0);
    EXPECT_EQ(dos::mkdir("C:\\sub"), 0);
    // Capitals sort before small letters in ASCII, so readme.txt comes last. It keeps its host
    // spelling, while the two names made through DOS are in capitals.
    EXPECT_EQ(support::list_dir(c_root), (std::vector<std::string>{"NEW.DAT", "SUB", "readme.txt"}));
    // No later.txt exists, so host_path answers with the name a create would use: the SUB found on
    // the host, then the new name in capitals.
    EXPECT_EQ(host::host_path("C:\\sub\\later.txt"), c_root + "/SUB/LATER.TXT");
}

// Where host names differ only in case, the upper-case spelling is the
// DOS name's file, else the first in name order, whichever order the
// folder lists them in.
TEST_F(PathTest, OfTwoCaseVariantsTheRuleChoosesNotTheFolderOrder)
{
    struct variants_case {
        std::vector<std::string> names;
        std::string opened;
    };
    // In the second and third lists no name is all capitals, so byte order decides: README.txt
    // comes before Readme.Txt because E sorts before e, and before readme.TXT because R sorts
    // before r.
    const variants_case cases[] = {
        {{"readme.txt", "README.TXT"}, "README.TXT"},
        {{"readme.txt", "ReadMe.txt", "rEADME.TXT"}, "ReadMe.txt"},
        {{"Readme.Txt", "README.txt", "readme.TXT"}, "README.txt"},
        {{"sub", "SUB"}, "SUB"},
    };
    char letter = 'D';  // a drive of its own for each folder
    for (const variants_case& c : cases) {
        // A host folder may list its entries in an order that depends on how they were made, so
        // each list is made both ways round and must give the same answer.
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(c.opened + (reversed ? " made last first" : ""));
            const std::string folder = mount_new(letter);
            std::vector<std::string> made = c.names;
            if (reversed) {
                std::reverse(made.begin(), made.end());
            }
            for (const std::string& name : made) {
                // Each file holds its own name, so the content read back tells which spelling was
                // opened.
                support::write_file(folder + "/" + name, name);
            }
            // The letter moves on after each use: four lists in two orders take the drives D: to
            // K:.
            const std::string asked = std::string(1, letter++) + (c.opened == "SUB" ? ":\\sub" : ":\\readme.txt");
            EXPECT_EQ(host::host_path(asked), folder + "/" + c.opened);
            EXPECT_EQ(read_stream(asked.c_str(), "rb"), c.opened);
        }
    }
}

// A name that is not there in its upper-case spelling is looked for in
// all of the folder's entries; a large folder is asked for each spelling
// of it instead. Both find what the rule above says, and what the host
// changes between two lookups.
TEST_F(PathTest, CaseVariantsAreFoundAlikeInSmallAndLargeFolders)
{
    struct lookup_case {
        std::vector<std::string> names;  // made in the folder
        std::string asked;               // on the drive
        std::string found;               // "" when nothing stands for it
    };
    // The last list holds near misses for ABC12.DEF: one character too few, one too many, and one
    // different. A match on the beginning or the length alone would show up there.
    const lookup_case cases[] = {
        {{"abc12.def", "ABC12.DEF"}, "abc12.def", "ABC12.DEF"},
        {{"abc12.def", "Abc12.def", "aBC12.DEF"}, "ABC12.DEF", "Abc12.def"},
        {{"Abc12.Def", "ABC12.def", "abc12.DEF"}, "aBc12.dEf", "ABC12.def"},
        {{"subdir", "SUBDIR"}, "SubDir", "SUBDIR"},
        {{"abc12.de", "abc12.defx", "abd12.def"}, "ABC12.DEF", ""},
    };
    // Six letters make 64 spellings: a folder of a thousand more entries
    // is large enough to be asked for each.
    constexpr int filler_count = 1000;
    // Five cases in two folder sizes use ten letters, D: to M:.
    char letter = 'D';
    for (const bool large : {false, true}) {
        for (const lookup_case& c : cases) {
            SCOPED_TRACE(c.asked + (large ? " in a large folder" : " in a small folder"));
            const std::string folder = mount_new(letter);
            const std::string drive(1, letter++);
            if (large) {
                for (int i = 0; i < filler_count; ++i) {
                    // The fillers F0 to F999 match none of the asked names, so they make the
                    // folder larger without adding a candidate.
                    support::write_file(folder + "/F" + std::to_string(i), "");
                }
                struct stat info {};
                ASSERT_EQ(::stat(folder.c_str(), &info), 0);
                // The large run needs a folder whose reported size is at least 64 times 256, that
                // is 16384 bytes. On a host that reports less the test stops here, rather than
                // passing without having tried a large folder.
                ASSERT_GE(info.st_size, 64 * 256) << "the host's folders grow otherwise";
            }
            for (const std::string& name : c.names) {
                support::write_file(folder + "/" + name, name);
            }
            const std::string asked = drive + ":\\" + c.asked;
            if (c.found.empty()) {
                EXPECT_EQ(dos::fopen(asked.c_str(), "rb"), nullptr);
                // Made behind the layer's back after a lookup that failed:
                // the next lookup finds it, and none once it is gone.
                support::write_file(folder + "/aBC12.dEF", "new");
                EXPECT_EQ(read_stream(asked.c_str(), "rb"), "new");
                // Only the spelling changes, so a host name remembered from the lookup before
                // would no longer open; the folder has to be asked again.
                std::filesystem::rename(folder + "/aBC12.dEF", folder + "/abc12.deF");
                EXPECT_EQ(read_stream(asked.c_str(), "rb"), "new");
                std::filesystem::remove(folder + "/abc12.deF");
                EXPECT_EQ(dos::fopen(asked.c_str(), "rb"), nullptr);
            } else {
                EXPECT_EQ(host::host_path(asked), folder + "/" + c.found);
                if (c.found != "SUBDIR") {
                    EXPECT_EQ(read_stream(asked.c_str(), "rb"), c.found);
                }
            }
        }
    }
}

TEST_F(PathTest, DotsAndForwardSlashesResolveAndNeverLeaveTheRoot)
{
    // Both folders must be there first: a missing folder in the middle of a path makes host_path
    // refuse it, as the next test shows with C:\MISSING\FILE.TXT.
    ASSERT_EQ(dos::mkdir("C:\\A"), 0);
    ASSERT_EQ(dos::mkdir("C:\\A\\B"), 0);
    // In C:\A\.\B\..\..\..\X.TXT the dot stays in A, B goes down, two steps up reach the root and
    // the third has nowhere to go, so X.TXT lands in the root. A backslash at the end is dropped,
    // and the two longest names allowed, 8 characters without and with 3 more, pass.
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
        {"C:\\ABCDEFGH", c_root + "/ABCDEFGH"},
        {"C:\\ABCDEFGH.XYZ", c_root + "/ABCDEFGH.XYZ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::host_path(c.path), c.host) << c.path;
    }
}

TEST_F(PathTest, ImpossibleNamesAndPathsAreRefused)
{
    // The names break the 8 and 3 limits, lack a part beside the dot, have a second dot, or hold a
    // character DOS does not allow. ABCDEFGHI has nine characters, one too many. The paths near
    // the end fail for where they lead: a missing folder, a drive that is no letter, and D:, which
    // is not mounted in this test.
    const char* refused[] = {
        "",
        "C:\\TOOLONGNAME.TXT",
        "C:\\ABCDEFGHI",
        "C:\\ABCDEFGH.WXYZ",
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
        // Create is asked for, so the refusal comes from the path and not merely from a file that
        // is missing.
        EXPECT_EQ(dos::open(path, dos::open_write_only | dos::open_create | dos::open_binary), -1) << path;
        EXPECT_EQ(dos::fopen(path, "w"), nullptr) << path;
    }
    // A refused name must not have been made in some shortened or altered form either.
    EXPECT_EQ(support::list_dir(c_root), std::vector<std::string>{});

    // An empty name inside a path is no name, also between directories that
    // are there.
    ASSERT_EQ(dos::mkdir("C:\\A"), 0);
    ASSERT_EQ(dos::mkdir("C:\\A\\B"), 0);
    // The host would read a doubled separator as one, so these paths have to be refused before
    // they get there. They cover the place after the drive, the middle of a path, forward slashes
    // and a relative path.
    for (const char* path : {"C:\\A\\\\B", "C:\\A\\\\B\\X.TXT", "C:\\\\A\\X.TXT", "C:\\A//X.TXT", "A\\\\X.TXT"}) {
        EXPECT_EQ(host::host_path(path), "") << path;
        EXPECT_EQ(dos::fopen(path, "w"), nullptr) << path;
        EXPECT_EQ(dos::chdir(path), -1) << path;
        EXPECT_EQ(dos::mkdir(path), -1) << path;
    }
    EXPECT_EQ(support::list_dir(c_root + "/A"), std::vector<std::string>{"B"});
    EXPECT_EQ(support::list_dir(c_root + "/A/B"), std::vector<std::string>{});
}

TEST_F(PathTest, DeviceNamesAreRefusedInEveryComponent)
{
    std::filesystem::create_directory(c_root + "/CON");  // made on the host: DOS still cannot reach it
    // C:\NUL.TXT is among the paths deleted below, and this host file must still be listed
    // afterwards.
    support::write_file(c_root + "/nul.txt", "host");
    ASSERT_EQ(dos::mkdir("C:\\QN"), 0);
    // The part before the dot decides, in capitals or not, so con.bat and NUL.TXT are devices too.
    // A device name also counts as a folder in the middle, as in CON\FILE.TXT, and after dots have
    // been resolved, as in QN\..\COM3.EXE.
    const char* devices[] = {
        "C:\\CON",           "C:\\PRN",        "C:\\AUX",        "C:\\NUL",
        "C:\\CLOCK$",        "C:\\COM1",       "C:\\COM9",       "C:\\LPT1",
        "C:\\lpt9",          "C:\\NUL.TXT",    "C:\\con.bat",    "C:\\QN\\AUX.X",
        "C:\\CON\\FILE.TXT", "C:\\QN\\PRN\\X", "C:\\CLOCK$.DAT", "C:\\QN\\..\\COM3.EXE",
    };
    for (const char* path : devices) {
        EXPECT_EQ(host::host_path(path), "") << path;
        EXPECT_EQ(dos::mkdir(path), -1) << path;
        EXPECT_EQ(dos::chdir(path), -1) << path;
        EXPECT_EQ(dos::unlink(path), -1) << path;
        EXPECT_EQ(dos::open(path, dos::open_write_only | dos::open_create | dos::open_binary), -1) << path;
        EXPECT_EQ(dos::open(path, dos::open_read_only), -1) << path;
        EXPECT_EQ(dos::fopen(path, "w"), nullptr) << path;
    }
    EXPECT_EQ(support::list_dir(c_root), (std::vector<std::string>{"CON", "QN", "nul.txt"}));
    EXPECT_EQ(support::list_dir(c_root + "/QN"), std::vector<std::string>{});

    // Names that only start like a device are files.
    for (const char* path : {"C:\\COM0", "C:\\COM10", "C:\\LPT", "C:\\CONS.TXT", "C:\\NULL", "C:\\CLOCK"}) {
        // The numbered devices take one digit from 1 to 9, so COM0 and COM10 are files, and so is
        // LPT without a digit. CONS, NULL and CLOCK resemble a device name without being one.
        EXPECT_EQ(write_stream(path, "wb", "file"), 0) << path;
        EXPECT_EQ(dos::unlink(path), 0) << path;
    }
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
    // getcurdir counts drives from 1 and takes 0 for the current one, so 3 is C:. getdisk and
    // setdisk count from 0, where C: is 2.
    ASSERT_EQ(dos::getcurdir(3, directory), 0);
    EXPECT_EQ(std::string(directory).size(), 63u);
    // With its separator and name this file's path comes to 72 characters, so the limit of 63
    // binds directories and not the files in them.
    EXPECT_EQ(write_stream("FILE.TXT", "wb", "in"), 0);
    // A separator and one letter would make 65.
    EXPECT_EQ(dos::mkdir("X"), -1);

    // A deeper folder made on the host cannot become current either.
    std::filesystem::create_directory(host::host_path(longest) + "/X");
    EXPECT_EQ(dos::chdir("X"), -1);
    std::string error;
    // Choosing the start directory keeps the same limit as chdir, although the host folder is
    // there.
    EXPECT_FALSE(host::set_start(longest + "\\X", &error));
    // A file below the folder that is too deep fails as well, unlike FILE.TXT one level up.
    EXPECT_EQ(dos::fopen("X\\FILE.TXT", "wb"), nullptr);
    ASSERT_EQ(dos::getcurdir(3, directory), 0);
    EXPECT_EQ(std::string(directory).size(), 63u);
    // From a directory at the limit the way up must still be open.
    EXPECT_EQ(dos::chdir(".."), 0);
}

TEST_F(PathTest, SymbolicLinksLeadingOutsideTheDriveAreRefused)
{
    const std::string outside = support::make_temp_dir("dos-outside");
    support::write_file(outside + "/SECRET.TXT", "secret");
    // A link to a folder and a link to a file are both tried, since one is met in the middle of a
    // path and the other at its end.
    make_link(outside, c_root + "/OUT");
    make_link((outside + "/SECRET.TXT"), c_root + "/SECRET.TXT");
    std::filesystem::create_directory(c_root + "/REAL");
    support::write_file(c_root + "/REAL/IN.TXT", "inside");
    // This link is absolute as well but ends inside the drive. The refusal thus depends on where a
    // link leads, not on its being a link.
    make_link((c_root + "/REAL"), c_root + "/ALIAS");

    expect_no_way_through("C:\\OUT", "SECRET.TXT");
    EXPECT_EQ(dos::fopen("C:\\SECRET.TXT", "rb"), nullptr);
    EXPECT_EQ(dos::unlink("C:\\SECRET.TXT"), -1);
    // After all the attempts the outside folder lists what it held before: no NEW.TXT or SUB was
    // made there, and SECRET.TXT was not deleted.
    EXPECT_EQ(support::list_dir(outside), std::vector<std::string>{"SECRET.TXT"});
    EXPECT_EQ(read_stream("C:\\ALIAS\\IN.TXT", "rb"), "inside");
}

TEST_F(PathTest, AFolderWhoseNameStartsWithTheDrivesIsOutside)
{
    // c_root + "-evil" begins with c_root: containment is by whole names.
    const std::string evil = c_root + "-evil";
    std::filesystem::create_directory(evil);
    support::write_file(evil + "/F.TXT", "outside");
    make_link(evil, c_root + "/EVIL");
    // A folder inside named like the rest of that path is not it either.
    std::filesystem::create_directory(c_root + "/-evil");
    // Cutting the length of c_root off the link's target leaves -evil/F.TXT. With this folder in
    // place, a comparison by plain text would open a file and be noticed, rather than fail because
    // nothing is there.
    support::write_file(c_root + "/-evil/F.TXT", "hidden inside");

    expect_no_way_through("C:\\EVIL", "F.TXT");
    EXPECT_EQ(support::list_dir(evil), std::vector<std::string>{"F.TXT"});
    EXPECT_EQ(support::read_file(evil + "/F.TXT"), "outside");
    EXPECT_EQ(support::list_dir(c_root + "/-evil"), std::vector<std::string>{"F.TXT"});
}

TEST_F(PathTest, LinksInsideAreFollowedAbsoluteOrRelative)
{
    std::filesystem::create_directories(c_root + "/REAL/DEEP");
    support::write_file(c_root + "/REAL/DEEP/IN.TXT", "inside");
    make_link("REAL/DEEP", c_root + "/REL");
    // A relative target starts at the folder that holds the link, here REAL, so this one goes up
    // to the root and down again to IN.TXT.
    make_link("../REAL/./DEEP/IN.TXT", c_root + "/REAL/UP.TXT");
    make_link(c_root + "/REAL", c_root + "/ABS");
    // The two links point at each other, so following them must come to an end by some limit and
    // count as a failure.
    make_link("LOOP2", c_root + "/LOOP1");
    make_link("LOOP1", c_root + "/LOOP2");
    // From REAL this climbs to the parent of c_root and is refused. A .. typed in a DOS path
    // differs: it stops at the root.
    make_link("../..", c_root + "/REAL/OUT");

    EXPECT_EQ(read_stream("C:\\REL\\IN.TXT", "rb"), "inside");
    EXPECT_EQ(read_stream("C:\\REAL\\UP.TXT", "rb"), "inside");
    EXPECT_EQ(read_stream("C:\\ABS\\DEEP\\IN.TXT", "rb"), "inside");
    EXPECT_EQ(dos::chdir("C:\\ABS\\DEEP"), 0);
    // A file made through a link to a folder lands in the real folder, REAL/DEEP.
    EXPECT_EQ(write_stream("C:\\REL\\NEW.TXT", "wb", "new"), 0);
    EXPECT_EQ(support::read_file(c_root + "/REAL/DEEP/NEW.TXT"), "new");
    EXPECT_EQ(dos::mkdir("C:\\ABS\\MADE"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(c_root + "/REAL/MADE"));
    EXPECT_EQ(dos::samefile("C:\\REL\\IN.TXT", "C:\\REAL\\UP.TXT"), 1);

    EXPECT_EQ(dos::fopen("C:\\LOOP1", "rb"), nullptr);
    EXPECT_EQ(dos::fopen("C:\\LOOP1\\X.TXT", "wb"), nullptr);
    EXPECT_EQ(dos::chdir("C:\\REAL\\OUT"), -1);  // ".." above the root
}

TEST_F(PathTest, SamefileAsksWhetherTwoPathsAreOneHostFile)
{
    std::filesystem::create_directory(c_root + "/QN");
    support::write_file(c_root + "/QN/ONE.TXT", "one");
    support::write_file(c_root + "/QN/TWO.TXT", "one");
    // HARD.TXT is a second name for ONE.TXT itself, while TWO.TXT only has the same content and
    // must count as another file.
    std::filesystem::create_hard_link(c_root + "/QN/ONE.TXT", c_root + "/HARD.TXT");
    make_link("QN/ONE.TXT", c_root + "/SOFT.TXT");
    std::string error;
    ASSERT_TRUE(host::mount('D', c_root + "/QN", -1, &error)) << error;
    ASSERT_EQ(dos::chdir("C:\\QN"), 0);

    // A path without a host file behind it is the same as nothing, not even as itself: NONE.TXT
    // asked twice gives 0. The unmounted E: and the device CON give 0 as well, not an error value.
    const struct {
        const char* first;
        const char* second;
        int same;
    } cases[] = {
        {"C:\\QN\\ONE.TXT", "c:\\qn\\one.txt", 1},   {"C:\\QN\\ONE.TXT", "ONE.TXT", 1},
        {"C:\\QN\\ONE.TXT", "C:\\HARD.TXT", 1},      {"C:\\SOFT.TXT", "C:\\QN\\ONE.TXT", 1},
        {"C:\\QN\\ONE.TXT", "D:\\ONE.TXT", 1},       {"C:\\QN", "D:\\", 1},
        {"C:\\QN\\ONE.TXT", "C:\\QN\\TWO.TXT", 0},   {"C:\\QN\\ONE.TXT", "C:\\QN\\NONE.TXT", 0},
        {"C:\\QN\\NONE.TXT", "C:\\QN\\NONE.TXT", 0}, {"C:\\QN\\ONE.TXT", "E:\\ONE.TXT", 0},
        {"C:\\QN\\ONE.TXT", "C:\\CON", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dos::samefile(c.first, c.second), c.same) << c.first << " " << c.second;
        EXPECT_EQ(dos::samefile(c.second, c.first), c.same) << c.second << " " << c.first;
    }
}

TEST_F(PathTest, PipesInTheHostFolderAreNoFiles)
{
    // Opening a pipe for reading would wait for a writer for ever.
    make_pipe(c_root + "/PIPE.DAT");
    EXPECT_EQ(dos::open("C:\\PIPE.DAT", dos::open_read_only | dos::open_binary), -1);
    EXPECT_EQ(dos::fopen("C:\\PIPE.DAT", "rb"), nullptr);
    // Writing is refused too: the pipe is not replaced by a regular file.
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
    // Without a backslash after the colon the name starts at the current directory of D:, so TWO
    // becomes TWO\DEEP although C: is the selected drive.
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

    // A chdir that fails leaves the directory as it was.
    EXPECT_EQ(dos::chdir("C:\\NOWHERE"), -1);
    ASSERT_EQ(dos::getcurdir(3, directory), 0);
    EXPECT_STREQ(directory, "ONE");
    // A lone backslash means the root of the current drive. getcurdir leaves out the drive and the
    // first backslash, so the root comes back empty.
    EXPECT_EQ(dos::chdir("\\"), 0);
    ASSERT_EQ(dos::getcurdir(0, directory), 0);
    EXPECT_STREQ(directory, "");
}

TEST_F(PathTest, SelectingADriveThatIsNotMountedLeavesTheCurrentDrive)
{
    // The result is 26 even though D: could not be selected, so a caller learns the outcome from
    // getdisk.
    EXPECT_EQ(dos::setdisk(3), 26);
    EXPECT_EQ(dos::getdisk(), 2);
    // One below and one above the range of drive numbers, 0 to 25.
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
    // A: is selected but nothing is mounted there, so even the current drive has no directory to
    // give.
    EXPECT_EQ(dos::getcurdir(0, directory), -1);
    std::string error;
    // The drive letter may be small. Once C: is taken, mounting the same folder again under the
    // capital letter is refused.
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
    // The call before the mount could not select A:. This one can, so set_start has a change of
    // drive to make.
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
    // Neither failed start has moved the current drive away from C:.
    EXPECT_EQ(dos::getdisk(), 2);
}

TEST_F(PathTest, MkdirMakesOneLevelAndUnlinkDeletesOnlyFiles)
{
    // A is not there yet, so B has no folder to go in, and mkdir does not make the one above.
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

namespace {

// A failed mkdir or chdir says why, naming the DOS path or drive; a later
// failure replaces the reason, a success leaves it.
TEST_F(PathTest, FailuresSayWhy)
{
    support::write_file(c_root + "/FILE", "x");
    make_link("/", c_root + "/OUT");
    // A capacity of 0 makes the drive full from the start.
    mount_new('E', 0);
    struct failure_case {
        int (*call)(const char*);
        const char* path;
        const char* reason;
    };
    // The reason names the part of the path that stopped it, so C:\GAMES\QN blames C:\GAMES. Names
    // are judged before folders are looked for: C:\QN is not there yet, but C:\QN\LPT1.TXT\X is
    // refused for its device name.
    const failure_case cases[] = {
        {dos::mkdir, "C:\\GAMES\\QN", "C:\\GAMES does not exist: DOS makes one level of folders at a time"},
        {dos::chdir, "C:\\GAMES\\QN", "C:\\GAMES does not exist"},
        {dos::chdir, "C:\\GAMES", "C:\\GAMES does not exist"},
        {dos::mkdir, "C:\\FILE", "C:\\FILE is a file"},
        {dos::chdir, "C:\\FILE", "C:\\FILE is a file"},
        {dos::mkdir, "C:\\", "C:\\ is there already"},
        {dos::mkdir, "C:\\QUINTREL30", "C:\\QUINTREL30: not a DOS name: at most 8 characters, a dot and 3 more"},
        {dos::mkdir, "C:\\MY QN", "C:\\MY QN: DOS names hold no blank"},
        {dos::mkdir, "C:\\QN\\LPT1.TXT\\X", "C:\\QN\\LPT1.TXT: the name of a DOS device"},
        {dos::mkdir, "C:\\A?", "C:\\A?: DOS names hold no ?"},
        {dos::chdir, "C:\\OUT", "C:\\OUT: a link that leads out of the drive, nowhere or in a loop"},
        {dos::mkdir, "C:\\OUT\\QN", "C:\\OUT: a link that leads out of the drive, nowhere or in a loop"},
        {dos::mkdir, "C:\\FILE\\QN", "C:\\FILE is a file"},
        {dos::mkdir, "Q:\\QN", "drive Q: is not mounted"},
        {dos::mkdir, "E:\\QN", "drive E: is full"},
    };
    for (const failure_case& c : cases) {
        EXPECT_EQ(c.call(c.path), -1) << c.path;
        EXPECT_STREQ(dos::failure_reason(), c.reason) << c.path;
    }
    // The check that follows expects the reason from the last row of the table, so the row for E:
    // has to stay last.
    EXPECT_EQ(dos::mkdir("C:\\QN"), 0);
    EXPECT_STREQ(dos::failure_reason(), "drive E: is full") << "a success leaves the reason";
    // Counted from 0, 16 is Q:. Since setdisk returns the same number either way, the reason is
    // what tells of the failure.
    dos::setdisk(16);
    EXPECT_STREQ(dos::failure_reason(), "drive Q: is not mounted");
    char directory[dos::MAXDIR];
    // Counted from 1, 6 is F:.
    EXPECT_EQ(dos::getcurdir(6, directory), -1);
    EXPECT_STREQ(dos::failure_reason(), "drive F: is not mounted");
}

}  // namespace
