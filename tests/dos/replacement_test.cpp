// Whole replacement: an open that writes a file from its start writes a
// temporary file beside it, and only a close after writes that all went
// through puts it in the destination's place.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "dos_fixture.h"
#include "platform/host/dos/temporary_files.h"

namespace {

// Checks that a file written from its start changes only at a close after complete writes, and
// that a discard, a short write or a name taken in the meantime leaves the destination alone. The
// tests open and write through the dos calls and look at the host folder between them, telling
// temporary files from others by the start of their names. The fixture class supplies these views
// and the two starting states of FILE.TXT. The last test builds the names of temporaries left by
// other writers, to see which of them a write clears away and which it must keep.
constexpr int write_new = dos::open_write_only | dos::open_create | dos::open_truncate | dos::open_binary;

// Shared views of a host folder and the set-up for FILE.TXT. The tests rely on temporaries being
// visible to the host while a write is under way, though DOS never asks for them by name.
class ReplacementTest : public DosTest {
protected:
    // The host folder's entries that are not temporary files.
    static std::vector<std::string> visible(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const std::string& name : support::list_dir(folder)) {
            // Searching backwards from position 0 can only match at the very start, so this is a
            // prefix test. DOS names cannot begin with a dot, so a file made through the layer is
            // not mistaken for a temporary.
            if (name.rfind(".qn-", 0) != 0) {
                names.push_back(name);
            }
        }
        return names;
    }

    static std::size_t temporaries(const std::string& folder)
    {
        // The folder is listed twice, so it must not change between the two calls.
        return support::list_dir(folder).size() - visible(folder).size();
    }

    static unsigned permissions(const std::string& host_file)
    {
        struct stat info {};
        // lstat looks at the entry itself and does not follow a link.
        EXPECT_EQ(::lstat(host_file.c_str(), &info), 0) << host_file;
        // Drops the file type and keeps the permission bits, so the result can be compared with an
        // octal mode such as 0750.
        return info.st_mode & 07777;
    }

    // Sets FILE.TXT up as the case says: "old" in it, or no such file.
    void prepare(bool exists)
    {
        // Clears what the round before left; removing a file that is not there is no error.
        std::filesystem::remove(c_root + "/FILE.TXT");
        if (exists) {
            support::write_file(c_root + "/FILE.TXT", "old");
        }
    }

    // While the new content is being written: another open sees the old
    // file (or none), and one temporary file stands beside it.
    void expect_old_meanwhile(bool exists, const char* what)
    {
        if (exists) {
            EXPECT_EQ(read_stream("C:\\FILE.TXT", "rb"), "old") << what;
        } else {
            EXPECT_EQ(dos::fopen("C:\\FILE.TXT", "rb"), nullptr) << what;
        }
        EXPECT_EQ(visible(c_root), exists ? std::vector<std::string>{"FILE.TXT"} : std::vector<std::string>{}) << what;
        EXPECT_EQ(temporaries(c_root), 1u) << what;
    }
};

TEST_F(ReplacementTest, HandlesThatWriteFromTheStartReplaceOnlyAtClose)
{
    // The first two cases replace a file that is there, the last two make a new one. Create
    // without truncate also goes through a temporary when the file is missing, since the writing
    // then starts from nothing.
    const struct {
        const char* what;
        int access;
        bool exists;
    } cases[] = {
        {"truncate", dos::open_write_only | dos::open_truncate, true},
        {"create and truncate", write_new, true},
        {"create a missing file", dos::open_read_write | dos::open_create, false},
        {"create exclusively", dos::open_write_only | dos::open_create | dos::open_exclusive, false},
    };
    for (const auto& c : cases) {
        prepare(c.exists);
        const int handle = dos::open("C:\\FILE.TXT", c.access);
        ASSERT_GE(handle, 0) << c.what;
        EXPECT_EQ(dos::_write(handle, "new", 3), 3) << c.what;
        EXPECT_EQ(dos::filelength(handle), 3) << c.what;
        expect_old_meanwhile(c.exists, c.what);
        EXPECT_EQ(dos::close(handle), 0) << c.what;
        EXPECT_EQ(support::read_file(c_root + "/FILE.TXT"), "new") << c.what;
        // The whole listing is compared, not only the visible names, so a temporary left behind
        // after the close would show.
        EXPECT_EQ(support::list_dir(c_root), std::vector<std::string>{"FILE.TXT"}) << c.what;
    }
}

TEST_F(ReplacementTest, StreamsThatWriteReplaceOnlyAtClose)
{
    // The content holds no line ends, so text mode and binary mode must write the same 5000 bytes.
    for (const char* mode : {"w", "wb"}) {
        for (bool exists : {true, false}) {
            prepare(exists);
            dos::FILE* file = dos::fopen("C:\\FILE.TXT", mode);
            ASSERT_NE(file, nullptr) << mode;
            EXPECT_EQ(dos::fwrite(std::string(5000, 'n').data(), 1, 5000, file), 5000u);  // past the buffer
            expect_old_meanwhile(exists, mode);
            EXPECT_EQ(dos::fclose(file), 0) << mode;
            EXPECT_EQ(support::read_file(c_root + "/FILE.TXT"), std::string(5000, 'n')) << mode;
            EXPECT_EQ(support::list_dir(c_root), std::vector<std::string>{"FILE.TXT"}) << mode;
        }
    }
}

TEST_F(ReplacementTest, WritesInPlaceChangeTheFileItself)
{
    support::write_file(c_root + "/LOG.TXT", "one\r\n");
    // Neither truncate nor create is asked for, so the old content is kept and the writes go
    // straight into the file.
    const int handle = dos::open("C:\\LOG.TXT", dos::open_read_write | dos::open_binary);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos::_write(handle, "ONE", 3), 3);
    EXPECT_EQ(temporaries(c_root), 0u);
    // The handle is still open: the three new bytes are in the file already, and the line end
    // after them is untouched.
    EXPECT_EQ(support::read_file(c_root + "/LOG.TXT"), "ONE\r\n");
    // discard of a handle that writes in place is a close.
    EXPECT_EQ(dos::discard(handle), 0);
    // The first discard ended the handle, so the second finds nothing to act on.
    EXPECT_EQ(dos::discard(handle), -1);

    dos::FILE* file = dos::fopen("C:\\LOG.TXT", "a");
    ASSERT_NE(file, nullptr);
    // Text mode turns the newline into a carriage return and a line feed, as the last comparison
    // shows.
    dos::fputs("two\n", file);
    EXPECT_EQ(temporaries(c_root), 0u);
    EXPECT_EQ(dos::fdiscard(file), 0);
    EXPECT_EQ(dos::fdiscard(file), -1);
    EXPECT_EQ(support::read_file(c_root + "/LOG.TXT"), "ONE\r\ntwo\r\n");  // written out as fclose does
}

TEST_F(ReplacementTest, DiscardLeavesTheDestinationAsItWas)
{
    for (bool exists : {true, false}) {
        prepare(exists);
        const int handle = dos::open("C:\\FILE.TXT", write_new);
        ASSERT_GE(handle, 0);
        EXPECT_EQ(dos::_write(handle, "new", 3), 3);
        EXPECT_EQ(dos::discard(handle), 0);
        // A discard ends the handle as a close does, so closing it afterwards fails. The stream
        // below behaves alike.
        EXPECT_EQ(dos::close(handle), -1);

        dos::FILE* file = dos::fopen("C:\\FILE.TXT", "w");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(dos::fwrite(std::string(5000, 'n').data(), 1, 5000, file), 5000u);
        EXPECT_EQ(dos::fdiscard(file), 0);
        EXPECT_EQ(dos::fclose(file), -1);

        EXPECT_EQ(support::list_dir(c_root),
                  exists ? std::vector<std::string>{"FILE.TXT"} : std::vector<std::string>{});
        if (exists) {
            EXPECT_EQ(support::read_file(c_root + "/FILE.TXT"), "old");
        }
    }
    // What a failed open returns, -1 or null, can be handed to a discard and gives -1.
    EXPECT_EQ(dos::discard(-1), -1);
    EXPECT_EQ(dos::fdiscard(nullptr), -1);
}

TEST_F(ReplacementTest, AFullDriveLeavesTheOldFileAndItsSpace)
{
    // The drive holds 1000 bytes. With 600 taken by OLD.BIN, 400 are free.
    const std::string e_root = mount_new('E', 1000);
    ASSERT_EQ(write_stream("E:\\OLD.BIN", "wb", std::string(600, 'o')), 0);
    EXPECT_EQ(dos::diskfree(5), 400);

    // The old file's bytes count as free from the open on.
    int handle = dos::open("E:\\OLD.BIN", write_new);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos::diskfree(5), 1000);
    // These 700 fit only because the old 600 count as free already. For the moment the host holds
    // both files, 1300 bytes together.
    EXPECT_EQ(dos::_write(handle, std::string(700, 'n').data(), 700), 700);
    EXPECT_EQ(dos::diskfree(5), 300);
    // Only 300 of the 1000 bytes are left, so 300 of the 700 are written. This short write is what
    // makes the close fail and keep the old file.
    EXPECT_EQ(dos::_write(handle, std::string(700, 'n').data(), 700), 300);  // short: the drive is full
    EXPECT_EQ(dos::close(handle), -1);
    EXPECT_EQ(support::read_file(e_root + "/OLD.BIN"), std::string(600, 'o'));
    EXPECT_EQ(support::list_dir(e_root), std::vector<std::string>{"OLD.BIN"});
    // The bytes of the abandoned file are given back and the old 600 count again, which leaves
    // 400.
    EXPECT_EQ(dos::diskfree(5), 400);

    // The same through a stream, and through a discard.
    dos::FILE* file = dos::fopen("E:\\OLD.BIN", "wb");
    ASSERT_NE(file, nullptr);
    // The count is not checked here, as part of the data may still wait in the buffer. What
    // matters is that fclose reports the failure.
    dos::fwrite(std::string(3000, 'n').data(), 1, 3000, file);
    EXPECT_EQ(dos::fclose(file), -1);
    EXPECT_EQ(support::read_file(e_root + "/OLD.BIN"), std::string(600, 'o'));
    EXPECT_EQ(dos::diskfree(5), 400);
    handle = dos::open("E:\\OLD.BIN", write_new);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos::_write(handle, std::string(900, 'n').data(), 900), 900);
    // All 900 bytes were written, so a close would have replaced the file; the discard alone
    // brings back the old state.
    EXPECT_EQ(dos::discard(handle), 0);
    EXPECT_EQ(dos::diskfree(5), 400);

    // A replacement that fits takes the new file's size.
    EXPECT_EQ(write_stream("E:\\OLD.BIN", "wb", std::string(1000, 'n')), 0);
    // Only the new 1000 bytes are counted, not the old 600 with them, so the drive is exactly
    // full.
    EXPECT_EQ(dos::diskfree(5), 0);
    EXPECT_EQ(support::list_dir(e_root), std::vector<std::string>{"OLD.BIN"});
}

TEST_F(ReplacementTest, LinksAreReplacedAsEntriesNeverWrittenThrough)
{
    std::filesystem::create_directory(c_root + "/REAL");
    support::write_file(c_root + "/REAL/TARGET.TXT", "target");
    make_link("REAL/TARGET.TXT", c_root + "/SOFT.TXT");
    support::write_file(c_root + "/HARD.TXT", "shared");
    // HARD.TXT and REAL/OTHER.TXT are two names of one file, so a write in place would change
    // both.
    std::filesystem::create_hard_link(c_root + "/HARD.TXT", c_root + "/REAL/OTHER.TXT");

    EXPECT_EQ(read_stream("C:\\SOFT.TXT", "rb"), "target");
    // Reading follows the link, but writing puts a new file under the link's own name and leaves
    // TARGET.TXT alone.
    EXPECT_EQ(write_stream("C:\\SOFT.TXT", "wb", "soft"), 0);
    EXPECT_EQ(write_stream("C:\\HARD.TXT", "wb", "hard"), 0);

    EXPECT_FALSE(std::filesystem::is_symlink(c_root + "/SOFT.TXT"));
    EXPECT_EQ(support::read_file(c_root + "/SOFT.TXT"), "soft");
    EXPECT_EQ(support::read_file(c_root + "/REAL/TARGET.TXT"), "target");
    EXPECT_EQ(support::read_file(c_root + "/HARD.TXT"), "hard");
    EXPECT_EQ(support::read_file(c_root + "/REAL/OTHER.TXT"), "shared");
}

TEST_F(ReplacementTest, LinksThatLeadNowhereAreNothingAndAWriteReplacesThem)
{
    const std::string outside = support::make_temp_dir("dos-outside");
    support::write_file(outside + "/KEPT.TXT", "outside");
    // The targets are a missing name, a relative and an absolute path to the outside folder, and
    // the link itself.
    const struct {
        const char* name;
        std::string target;
    } cases[] = {
        {"DANGLING.TXT", "MISSING.TXT"},
        {"UP.TXT", "../" + std::filesystem::path(outside).filename().string() + "/KEPT.TXT"},
        {"ABSOLUTE.TXT", outside + "/KEPT.TXT"},
        {"LOOP.TXT", "LOOP.TXT"},
    };
    std::filesystem::create_directory(c_root + "/SUB");
    for (const auto& c : cases) {
        // Each link is made twice, because the first write replaces it: the one in the root is for
        // the plain write, the one in SUB for the exclusive create.
        for (const std::string& folder : {c_root, c_root + "/SUB"}) {
            make_link(c.target, folder + "/" + c.name);
        }
        const std::string path = std::string("C:\\") + c.name;
        EXPECT_EQ(dos::fopen(path.c_str(), "rb"), nullptr) << c.name;
        // Deleting fails as for a missing file, and the link stays for the write below to replace.
        EXPECT_EQ(dos::unlink(path.c_str()), -1) << c.name;
        EXPECT_EQ(write_stream(path.c_str(), "w", "new"), 0) << c.name;
        EXPECT_FALSE(std::filesystem::is_symlink(c_root + "/" + c.name)) << c.name;
        EXPECT_EQ(support::read_file(c_root + "/" + c.name), "new") << c.name;

        // An exclusive create too: nothing was there.
        const std::string below = std::string("C:\\SUB\\") + c.name;
        // An exclusive open fails when a file is there, so its success shows that a link leading
        // nowhere counts as no file.
        const int handle = dos::open(below.c_str(), dos::open_write_only | dos::open_create | dos::open_exclusive);
        ASSERT_GE(handle, 0) << c.name;
        EXPECT_EQ(dos::_write(handle, "mine", 4), 4);
        EXPECT_EQ(dos::close(handle), 0) << c.name;
        EXPECT_EQ(support::read_file(c_root + "/SUB/" + c.name), "mine") << c.name;
    }
    EXPECT_EQ(support::list_dir(outside), std::vector<std::string>{"KEPT.TXT"});
    // The writes took the place of the links and did not go through them, so the file outside is
    // unchanged.
    EXPECT_EQ(support::read_file(outside + "/KEPT.TXT"), "outside");
    EXPECT_EQ(temporaries(c_root) + temporaries(c_root + "/SUB"), 0u);
}

TEST_F(ReplacementTest, AReplacementKeepsPermissionsOrTakesTheReadOnlyAsked)
{
    support::write_file(c_root + "/RUN.SH", "old");
    ::chmod((c_root + "/RUN.SH").c_str(), 0750);
    // The replacement is a new host file, so the old mode has to be carried over to it for 0750 to
    // stay.
    EXPECT_EQ(write_stream("C:\\RUN.SH", "wb", "new"), 0);
    EXPECT_EQ(permissions(c_root + "/RUN.SH"), 0750u);

    // mode_read asks for a read-only file: 0750 without its write bits is 0550, and the execute
    // bits stay.
    const int handle = dos::open("C:\\RUN.SH", write_new, dos::mode_read);
    ASSERT_GE(handle, 0);
    // The open handle can still write; being read-only concerns the file that the close leaves.
    EXPECT_EQ(dos::_write(handle, "ro", 2), 2);
    EXPECT_EQ(dos::close(handle), 0);
    EXPECT_EQ(permissions(c_root + "/RUN.SH"), 0550u);
    EXPECT_EQ(dos::open("C:\\RUN.SH", dos::open_write_only), -1);
    EXPECT_EQ(support::read_file(c_root + "/RUN.SH"), "ro");
}

TEST_F(ReplacementTest, AnExclusiveCreateNeverReplacesAFileThatAppeared)
{
    const int handle = dos::open("C:\\NEW.TXT", dos::open_write_only | dos::open_create | dos::open_exclusive);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos::_write(handle, "mine", 4), 4);
    // The name was free at the open and is taken before the close. The exclusive promise therefore
    // has to hold again at the moment the temporary would get its final name.
    support::write_file(c_root + "/NEW.TXT", "theirs");
    EXPECT_EQ(dos::close(handle), -1);
    EXPECT_EQ(support::read_file(c_root + "/NEW.TXT"), "theirs");
    // The close that failed has removed its temporary as well.
    EXPECT_EQ(support::list_dir(c_root), std::vector<std::string>{"NEW.TXT"});
}

TEST_F(ReplacementTest, NamesDifferingOnlyInCaseAreOneFileToDos)
{
    support::write_file(c_root + "/autoexec.bat", "lower");
    support::write_file(c_root + "/AUTOEXEC.BAT", "upper");
    const std::vector<std::string> both{"AUTOEXEC.BAT", "autoexec.bat"};

    EXPECT_EQ(read_stream("C:\\autoexec.bat", "rb"), "upper");
    // Whatever spelling is asked for, the file in capitals is the one replaced, and the one in
    // small letters is not touched.
    EXPECT_EQ(write_stream("C:\\AutoExec.Bat", "wb", "replaced"), 0);
    EXPECT_EQ(support::list_dir(c_root), both);
    EXPECT_EQ(support::read_file(c_root + "/AUTOEXEC.BAT"), "replaced");
    EXPECT_EQ(support::read_file(c_root + "/autoexec.bat"), "lower");

    const int handle = dos::open("C:\\AUTOEXEC.BAT", dos::open_read_write | dos::open_binary);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(dos::_write(handle, "R", 1), 1);
    EXPECT_EQ(dos::close(handle), 0);
    EXPECT_EQ(support::read_file(c_root + "/AUTOEXEC.BAT"), "Replaced");
    EXPECT_EQ(support::read_file(c_root + "/autoexec.bat"), "lower");

    // Asked for in small letters, this still deletes the file in capitals. The other one only now
    // becomes reachable from DOS.
    EXPECT_EQ(dos::unlink("C:\\autoexec.bat"), 0);
    EXPECT_EQ(support::list_dir(c_root), std::vector<std::string>{"autoexec.bat"});
    // Now the other spelling is the one DOS sees, and is replaced in its place.
    EXPECT_EQ(write_stream("C:\\AUTOEXEC.BAT", "wb", "again"), 0);
    // The new file takes the spelling found on the host. Using the capitals of a newly made name
    // would leave two files again.
    EXPECT_EQ(support::list_dir(c_root), std::vector<std::string>{"autoexec.bat"});
    EXPECT_EQ(support::read_file(c_root + "/autoexec.bat"), "again");
}

// Names in the temporaries' form, with the given writer's fields; the
// others are this process's own.
struct writer_fields {
    // The pid goes into the name as given, while the two shifts are added to this process's
    // values, so 0 there means the same as this process.
    long pid;
    long long start_shift;      // added to this process's start time
    long long namespace_shift;  // added to its PID namespace
    bool other_boot;
};

std::string temporary_name(const writer_fields& writer)
{
    unsigned long long start = 0;
    unsigned long long pid_namespace = 0;
    std::string boot;
    EXPECT_TRUE(host::temporary_files::own_identity(&start, &pid_namespace, &boot));
    if (writer.other_boot) {
        // Changes one character and keeps the length: a becomes b, and anything else becomes a, so
        // the result always differs from this boot's text.
        boot[0] = boot[0] == 'a' ? 'b' : 'a';
    }
    return host::temporary_files::name_for(writer.pid, 7, start + writer.start_shift,
                                           pid_namespace + writer.namespace_shift, boot);
}

TEST_F(ReplacementTest, OnlyProvenLeftoversGoAndOnlyWhereAWriteGoes)
{
    const long dead = support::ended_pid();
    const long me = static_cast<long>(::getpid());
    // The pid of a writer that has ended, in this namespace and of this boot: together these prove
    // that nobody is still writing the file.
    const std::string leftover = temporary_name({dead, 0, 0, false});
    struct kept_case {
        std::string name;
        const char* why;
    };
    // In each row the proof fails somewhere. Our own pid and start belong to a live writer, a pid
    // from another namespace or boot says nothing about processes here, and the other names do not
    // have the exact form of a temporary.
    const kept_case kept[] = {
        {temporary_name({me, 0, 0, false}), "a live writer"},
        {temporary_name({dead, 0, 1, false}), "a writer in another PID namespace"},
        {temporary_name({dead, 0, 0, true}), "a writer of another boot (or machine)"},
        {".qn-" + std::to_string(dead) + "-7.tmp", "a name without the proof fields"},
        {".qn-" + std::to_string(dead) + "-1.bak", "a user's file named like a temporary"},
        {leftover + "x", "a longer name"},
        {leftover.substr(0, leftover.size() - 4) + ".TMP", "another case"},
        {"QN-1-1.TMP", "a DOS name"},
    };
    const std::string reused = temporary_name({me, 1, 0, false});  // our pid, another process's start
    // The start shifts 2 and 3 only keep these names apart from the first leftover. By name alone
    // both would be taken; the lock and the second link are what hold them back.
    const std::string locked = temporary_name({dead, 2, 0, false});
    const std::string linked = temporary_name({dead, 3, 0, false});
    const std::string below = c_root + "/SUB";
    std::filesystem::create_directory(below);
    // The same set goes into the root and into SUB, to show that a write in one folder leaves the
    // other alone.
    for (const std::string& where : {c_root, below}) {
        for (const std::string& name : {leftover, reused, locked, linked}) {
            support::write_file(where + "/" + name, "cut");
        }
        for (const kept_case& c : kept) {
            support::write_file(where + "/" + c.name, "user's");
        }
    }
    std::filesystem::create_hard_link(c_root + "/" + linked, c_root + "/LINKED.TXT");
    // Only the copy in the root is locked. The lock belongs to this open file and lasts until it
    // is closed further down.
    const int lock_holder = ::open((c_root + "/" + locked).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock_holder, LOCK_EX), 0);
    const std::string image = support::make_temp_dir("dos-leftovers-read");
    support::write_file(image + "/" + leftover, "cut");
    for (const kept_case& c : kept) {
        support::write_file(image + "/" + c.name, "user's");
    }
    support::write_file(image + "/DATA.TXT", "data");

    // Mounting and reading take nothing.
    std::string error;
    ASSERT_TRUE(host::mount('D', image, -1, &error)) << error;
    EXPECT_EQ(read_stream("D:\\DATA.TXT", "rb"), "data");
    // The kept names, the leftover and DATA.TXT are all still there.
    EXPECT_EQ(support::list_dir(image).size(), std::size(kept) + 2);
    EXPECT_TRUE(support::file_exists(c_root + "/" + leftover));

    // The first write in C:\ takes its proven leftovers, none below.
    ASSERT_EQ(write_stream("C:\\NEW.TXT", "wb", "new"), 0);
    EXPECT_FALSE(support::file_exists(c_root + "/" + leftover));
    EXPECT_FALSE(support::file_exists(c_root + "/" + reused)) << "a pid alone is no proof of life";
    EXPECT_TRUE(support::file_exists(c_root + "/" + locked)) << "a writer holds its lock";
    EXPECT_TRUE(support::file_exists(c_root + "/" + linked)) << "a file with another link";
    for (const kept_case& c : kept) {
        EXPECT_TRUE(support::file_exists(c_root + "/" + c.name)) << c.why;
        EXPECT_TRUE(support::file_exists(below + "/" + c.name)) << c.why;
    }
    EXPECT_TRUE(support::file_exists(below + "/" + leftover));
    ::close(lock_holder);

    // The first write here clears this folder in turn. Its copy of the locked name was never
    // locked itself, so that one goes too.
    ASSERT_EQ(write_stream("C:\\SUB\\NEW.TXT", "wb", "new"), 0);
    EXPECT_FALSE(support::file_exists(below + "/" + leftover));
    EXPECT_FALSE(support::file_exists(below + "/" + locked));
    for (const kept_case& c : kept) {
        EXPECT_TRUE(support::file_exists(below + "/" + c.name)) << c.why;
    }
    // D: was only read from, so its leftover stays to the end.
    EXPECT_TRUE(support::file_exists(image + "/" + leftover));
}

}  // namespace
