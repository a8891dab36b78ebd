// The files a run writes for the user (--save-answers, --record, --shot,
// --log): a name that holds anything but a plain file is refused before
// anything runs and left as it was, a link to a plain file is written
// through, and an output that cannot be written makes the run fail.
#include <sys/stat.h>
#include <unistd.h>

#include "build_info.h"
#include "testing/e2e_fixture.h"

namespace {

struct output_machine {
    std::string a = support::make_temp_dir("outputs-a");
    std::string c = support::make_temp_dir("outputs-c");
    std::string work = support::make_temp_dir("outputs-run");

    output_machine()
    {
        copy_tree(DEMO_DIR, a);
    }

    std::vector<std::string> args(const std::vector<std::string>& options) const
    {
        std::vector<std::string> all = {QNINST_BINARY, "--headless", "--mount", "A=" + a, "--mount", "C=" + c};
        all.insert(all.end(), options.begin(), options.end());
        return all;
    }
    support::run_result run(const std::vector<std::string>& options) const
    {
        return support::run_program(args(options), "", work);
    }
    // The run with no file allowed to grow (ulimit -f 0, SIGXFSZ
    // ignored), as on a disk that is full.
    support::run_result run_on_a_full_disk(const std::vector<std::string>& options) const
    {
        std::string command = "trap '' XFSZ; ulimit -f 0; exec";
        for (const std::string& word : args(options)) {
            command += " '" + word + "'";
        }
        return support::run_program({"/bin/sh", "-c", command}, "", work);
    }
};

// What a name in the folder holds, as lstat and readlink see it.
std::string entry_of(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return "nothing";
    }
    if (S_ISLNK(info.st_mode)) {
        char target[4096] = {};
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        return "link to " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    return S_ISFIFO(info.st_mode)  ? "pipe"
           : S_ISDIR(info.st_mode) ? "folder"
           : S_ISREG(info.st_mode) ? "file"
                                   : "other";
}

const char* const replaced_outputs[] = {"--save-answers", "--record", "--shot"};

// A named pipe (which would also have made the run wait for ever for a
// reader), a folder, links to a pipe and to a device, and a link to
// nothing, and a folder that is not there: each is refused with exit code
// 2, before the run (which would cancel at once, with code 0), and stays
// what it was.
TEST(output_files, a_name_holding_anything_but_a_plain_file_is_refused_and_kept)
{
    for (const char* option : replaced_outputs) {
        output_machine m;
        const std::string pipe = m.work + "/pipe";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::filesystem::create_directory(m.work + "/folder");
        std::filesystem::create_symlink("pipe", m.work + "/to-pipe");
        std::filesystem::create_symlink("/dev/null", m.work + "/to-device");
        std::filesystem::create_symlink("gone", m.work + "/to-nothing");
        const struct {
            const char* name;
            const char* reason;
        } cases[] = {
            {"pipe", "not a regular file"},
            {"folder", "not a regular file"},
            {"to-pipe", "not a regular file"},
            {"to-device", "not a regular file"},
            {"to-nothing", "a symbolic link to no file"},
            {"no/folder/out", "cannot write into no/folder"},
        };
        for (const auto& c : cases) {
            const std::string before = entry_of(m.work + "/" + c.name);
            support::run_result r = m.run({"--keys", "c", option, c.name});
            EXPECT_EQ(r.code, 2) << option << " " << c.name;
            EXPECT_EQ(r.err, std::string("qninst: ") + option + " " + c.name + ": " + c.reason + "\n");
            EXPECT_EQ(entry_of(m.work + "/" + c.name), before) << option << " " << c.name;
        }
        EXPECT_EQ(support::list_dir(m.work),
                  (std::vector<std::string>{"folder", "pipe", "to-device", "to-nothing", "to-pipe"}));
    }
    // The log adds to the end of what it names; a pipe nobody reads is
    // refused at once rather than waited on.
    output_machine m;
    ASSERT_EQ(::mkfifo((m.work + "/pipe").c_str(), 0600), 0);
    support::run_result r = m.run({"--keys", "c", "--log", "pipe"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "qninst: --log pipe: No such device or address\n");
}

// The link stays a link, and the file it names (in another folder) is
// replaced whole, with nothing left beside either.
TEST(output_files, a_link_to_a_plain_file_is_written_through)
{
    const struct {
        const char* option;
        const char* starts_with;
    } cases[] = {
        {"--save-answers", "# qninst " QNINST_VERSION " answers\n"},
        {"--record", "# qninst " QNINST_VERSION " recording"},
        {"--shot", "\x89PNG\r\n"},
    };
    for (const auto& c : cases) {
        output_machine m;
        const std::string elsewhere = support::make_temp_dir("outputs-elsewhere");
        support::write_file(elsewhere + "/kept", "earlier contents\n");
        std::filesystem::create_symlink(elsewhere + "/kept", m.work + "/out");
        support::run_result r = m.run({"--keys", "c", c.option, "out"});
        EXPECT_EQ(r.code, 0) << c.option << ": " << r.err;
        EXPECT_EQ(entry_of(m.work + "/out"), "link to " + elsewhere + "/kept") << c.option;
        EXPECT_EQ(support::read_file(elsewhere + "/kept").rfind(c.starts_with, 0), 0u) << c.option;
        EXPECT_EQ(support::list_dir(m.work), std::vector<std::string>{"out"}) << c.option;
        EXPECT_EQ(support::list_dir(elsewhere), std::vector<std::string>{"kept"}) << c.option;
    }
}

// The installation makes C:\QN where the output was to go: the run says
// so and ends with code 1, which its log's last line gives too.
TEST(output_files, a_folder_in_the_way_at_the_end_fails_the_run)
{
    for (const char* option : replaced_outputs) {
        output_machine m;
        const std::string path = m.c + "/QN";
        support::run_result r = m.run({"--autoexec", "no", "--log", "run.log", option, path});
        EXPECT_EQ(r.code, 1) << option;
        EXPECT_EQ(r.err,
                  std::string("qninst: ") + option + " " + path + ": cannot write the file: not a regular file\n");
        EXPECT_EQ(support::file_exists(m.c + "/QN/QNE.EXE"), true) << option;
        const std::string log = support::read_file(m.work + "/run.log");
        EXPECT_NE(log.find("stage=exit result=failed code=1\n"), std::string::npos) << option << "\n" << log;
    }
}

// A full disk: the earlier file stays exactly as it was, nothing is left
// beside it, and the run that would have ended with 0 ends with 1.
TEST(output_files, a_full_disk_keeps_the_earlier_file_and_fails_the_run)
{
    for (const char* option : replaced_outputs) {
        output_machine m;
        support::write_file(m.work + "/out", "earlier contents\n");
        support::run_result r = m.run_on_a_full_disk({"--keys", "c", option, "out"});
        EXPECT_EQ(r.code, 1) << option;
        EXPECT_EQ(r.err, std::string("qninst: ") + option + " out: cannot write the file: File too large\n");
        EXPECT_EQ(support::read_file(m.work + "/out"), "earlier contents\n") << option;
        EXPECT_EQ(support::list_dir(m.work), std::vector<std::string>{"out"}) << option;
    }
}

// A script's shot lines follow the same rule as they come: one into a
// named pipe is refused (never waited on) and the run, which goes on and
// cancels, ends with code 1; one into a link is written through.
TEST(output_files, a_scripts_shot_into_a_pipe_is_refused_and_fails_the_run)
{
    output_machine m;
    ASSERT_EQ(::mkfifo((m.work + "/pipe").c_str(), 0600), 0);
    support::write_file(m.work + "/kept.png", "earlier contents\n");
    std::filesystem::create_symlink("kept.png", m.work + "/link.png");
    support::write_file(m.work + "/input.script", "shot pipe\nshot link.png\nwait 100\nkey c\n");
    support::run_result r = m.run({"--script", "input.script"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "qninst: shot pipe: cannot write the file: not a regular file\n");
    EXPECT_EQ(entry_of(m.work + "/pipe"), "pipe");
    EXPECT_EQ(entry_of(m.work + "/link.png"), "link to kept.png");
    EXPECT_EQ(support::read_file(m.work + "/kept.png").rfind("\x89PNG\r\n", 0), 0u);
}

// A log that fails in the middle of the run (every line, on /dev/full)
// is said once; the installation goes on and ends with code 1.
TEST(output_files, a_log_that_cannot_be_written_is_said_once_and_fails_the_run)
{
    output_machine m;
    support::run_result r = m.run({"--autoexec", "no", "--log", "/dev/full"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "qninst: --log /dev/full: cannot write the log: No space left on device\n");
    EXPECT_TRUE(support::file_exists(m.c + "/QN/QNE.EXE"));
    EXPECT_NE(r.out.find("To use Quintrel"), std::string::npos) << r.out;
}

}  // namespace
