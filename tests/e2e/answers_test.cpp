// Runs given their answers up front: refused and missing answers end at
// once with exit code 2 and the screen's own text, answers files are read
// strictly, and the answers a scripted run saves replay to the same tree.
#include "build_info.h"
#include "testing/e2e_fixture.h"

namespace {

// Drives A: (the demo) and C: (with C:\GAMES), and the run's own folder.
struct answered_machine {
    std::string a = support::make_temp_dir("answers-a");
    std::string c = support::make_temp_dir("answers-c");
    std::string work = support::make_temp_dir("answers-run");

    // C: starts with nothing but an empty GAMES folder, so a run that changes nothing leaves a
    // tree of exactly that one entry. Every object makes its own folders, and two machines in one
    // test share no files.
    answered_machine()
    {
        copy_tree(DEMO_DIR, a);
        std::filesystem::create_directory(c + "/GAMES");
    }

    // The options follow the two standard mounts, so a test can add drives of its own. The program
    // runs in the work folder, which is why relative names such as disk.img, run.log and
    // qn.answers are looked up and created there.
    support::run_result run(const std::vector<std::string>& options) const
    {
        std::vector<std::string> args = {QNINST_BINARY, "--headless", "--mount", "A=" + a, "--mount", "C=" + c};
        args.insert(args.end(), options.begin(), options.end());
        return support::run_program(args, "", work);
    }
};

// One refused run: the options given and the exact error text expected. The name also becomes part
// of the test's name, so it must be unique and hold only letters, digits and underscores.
struct refusal {
    const char* name;
    std::vector<std::string> options;
    const char* err;
    // The reason the log's location line gives; nullptr: no such line.
    const char* logged_reason;
};

// The table below keeps a pointer into this string, so it must be defined first and live as long
// as the table. Objects in one source file are initialized in the order they are defined.
const std::string one_level = "C:\\NEW does not exist: DOS makes one level of folders at a time";

// Each err is compared whole, the closing newline included. Some rows sit right at a limit: "C:\"
// and 77 letters make 80 characters, one more than the 79 allowed. The tab in the last row must
// come back as "?" in the message. The rows for D: and E: rely on the disk image and the folder
// that the test makes before the run.
const refusal refusals[] = {
    // The location dialog's own refusals, with the answer as given and the
    // reason behind the screen's text.
    {"floppy_target",
     {"--target", "B:\\QN", "--autoexec", "no"},
     "qninst: --target B:\\QN: Target must be a hard drive.\n",
     nullptr},
    {"floppy_target_typed_in_lower_case",
     {"--target", "a:\\qn", "--autoexec", "yes"},
     "qninst: --target a:\\qn: Target must be a hard drive.\n",
     nullptr},
    {"target_above_the_root",
     {"--target", "C:\\..\\..\\QN", "--autoexec", "no"},
     "qninst: --target C:\\..\\..\\QN: Unable to create Target. C:\\..\\..\\QN climbs above the root\n",
     "C:\\..\\..\\QN climbs above the root"},
    {"target_two_levels_new",
     {"--target", "C:\\NEW\\QN", "--autoexec", "no"},
     "qninst: --target C:\\NEW\\QN: Unable to create Target. C:\\NEW does not exist: DOS makes one level of folders "
     "at a time\n",
     one_level.c_str()},
    {"target_on_a_drive_not_mounted",
     {"--target", "E:\\QN", "--autoexec", "no"},
     "qninst: --target E:\\QN: Unable to create Target. drive E: is not mounted\n",
     "drive E: is not mounted"},
    {"target_not_an_8_3_name",
     {"--target", "C:\\QUINTREL30", "--autoexec", "no"},
     "qninst: --target C:\\QUINTREL30: Unable to create Target. C:\\QUINTREL30: not a DOS name: at most 8 "
     "characters, a dot and 3 more\n",
     "C:\\QUINTREL30: not a DOS name: at most 8 characters, a dot and 3 more"},
    {"target_with_a_blank",
     {"--target", "C:\\MY QN", "--autoexec", "no"},
     "qninst: --target C:\\MY QN: Unable to create Target. C:\\MY QN: DOS names hold no blank\n",
     "C:\\MY QN: DOS names hold no blank"},
    {"target_on_a_disk_image",
     {"--mount", "D=disk.img", "--target", "D:\\QN", "--autoexec", "no"},
     "qninst: --target D:\\QN: Unable to create Target. drive D: is the image disk.img, mounted read only; mount "
     "it as D=disk.img,rw to install into it\n",
     "drive D: is the image disk.img, mounted read only; mount it as D=disk.img,rw to install into it"},
    {"target_on_a_full_drive",
     {"--mount", "E=full,free=0", "--source", "A:\\", "--autoexec", "no", "--target", "E:\\QN"},
     "qninst: --target E:\\QN: Unable to create Target. drive E: is full\n",
     "drive E: is full"},
    // Refused before anything runs.
    {"offer_left_unanswered",
     {"--target", "C:\\QN"},
     "qninst: --autoexec: an unattended run needs the answer to the AUTOEXEC.BAT offer (yes or no)\n",
     nullptr},
    {"autoexec_neither_yes_nor_no", {"--autoexec", "maybe"}, "qninst: --autoexec maybe: must be yes or no\n", nullptr},
    {"boot_drive_not_a_letter",
     {"--autoexec", "yes", "--boot-drive", "1"},
     "qninst: --boot-drive 1: must be a drive letter (A to Z)\n",
     nullptr},
    {"boot_drive_two_letters",
     {"--autoexec", "yes", "--boot-drive", "CD"},
     "qninst: --boot-drive CD: must be a drive letter (A to Z)\n",
     nullptr},
    {"target_longer_than_a_dos_path",
     {"--autoexec", "no", "--target", "C:\\" + std::string(77, 'Q')},
     "qninst: --target C:\\"
     "QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ"
     ": longer than a DOS path (79 characters)\n",
     nullptr},
    {"source_with_a_control_character",
     {"--autoexec", "no", "--source", "A:\\\t"},
     "qninst: --source A:\\?: holds a character that cannot be typed\n",
     nullptr},
};
// GoogleTest finds this function through the type's namespace and uses it to show the parameter.
// Without it, a failure would print the raw bytes of the struct instead of the row's name.
void PrintTo(const refusal& r, std::ostream* os)
{
    *os << r.name;
}

class refused_answer : public ::testing::TestWithParam<refusal> {};

// Nothing is copied: the refusal comes at the dialog, before the copy pass,
// and the log ends with the refusal and the exit code.
TEST_P(refused_answer, ends_with_code_2_and_the_text_and_changes_nothing)
{
    const refusal& r = GetParam();
    answered_machine m;
    // The drives the options mount: an empty disk image, an empty folder.
    ASSERT_EQ(support::run_program({"/usr/sbin/mkfs.fat", "-C", m.work + "/disk.img", "360"}).code, 0);
    std::filesystem::create_directory(m.work + "/full");
    std::vector<std::string> options = r.options;
    // The log option is added here, so the rows hold only what their case is about.
    options.insert(options.end(), {"--log", "run.log"});
    support::run_result result = m.run(options);
    EXPECT_EQ(result.code, 2);
    EXPECT_EQ(result.err, r.err);
    EXPECT_EQ(result.out, "");
    tree c = read_tree(m.c);
    // The comparison covers the whole of C:, so even an empty folder left by a refused run would
    // fail it.
    EXPECT_EQ(c, (tree{{"GAMES/", ""}}));
    // The log is checked only if the run left one. Where it exists it must hold the refusal and
    // the exit line, and for rows with a reason the location line too.
    if (support::file_exists(m.work + "/run.log")) {
        const std::string log = support::read_file(m.work + "/run.log");
        EXPECT_NE(log.find("stage=answers refused="), std::string::npos) << log;
        if (r.logged_reason != nullptr) {
            // The searched text includes the closing quote and the newline, so the reason must
            // match to its end and be the last item on its line.
            EXPECT_NE(log.find(std::string(" outcome=refused message=\"Unable to create Target.\" reason=\"") +
                               r.logged_reason + "\"\n"),
                      std::string::npos)
                << log;
        }
        EXPECT_NE(log.find("stage=exit result=refused code=2\n"), std::string::npos) << log;
    }
}

// The generator names each test after its row instead of a running number, so a failure points to
// the case and adding a row does not rename the others.
INSTANTIATE_TEST_SUITE_P(answers, refused_answer, ::testing::ValuesIn(refusals),
                         [](const ::testing::TestParamInfo<refusal>& p) { return std::string(p.param.name); });

// A target the dialog only showed, not given as an answer, is refused
// under its own name, not as an option given.
TEST(answered_run, refusal_of_a_target_not_given_names_no_option)
{
    answered_machine m;
    // The file takes the name of the target the dialog shows by default. The message therefore
    // starts with "target", where the same refusal of a given answer would start with "--target".
    support::write_file(m.c + "/QN", "a file in the way");
    support::run_result r = m.run({"--source", "A:\\", "--autoexec", "no"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "qninst: target C:\\QN: Unable to create Target. C:\\QN is a file\n");
}

TEST(answered_run, installs_into_the_target_given_as_typed_in_any_case)
{
    answered_machine m;
    // Lower case, forward slashes and a closing slash must all come out as C:\GAMES\QN, both in
    // the folders made and in the path written to the configuration.
    support::run_result r = m.run({"--target", "c:/games/qn/", "--autoexec", "no"});
    EXPECT_EQ(r.code, 0) << r.err;
    tree expected{{"GAMES/", ""}};
    add_installation(expected, "GAMES/QN");
    // This entry is set after the installation's files are added, because the configuration
    // depends on the target and must replace whatever the helper put under that name.
    expected["GAMES/QN/CONFIG.QN"] = new_configuration("C:\\GAMES\\QN");
    EXPECT_EQ(read_tree(m.c), expected);
}

TEST(answered_run, edits_the_autoexec_bat_of_the_boot_drive_given)
{
    answered_machine m;
    std::string d = support::make_temp_dir("answers-d");
    support::write_file(d + "/AUTOEXEC.BAT", dos_text("PATH D:\\DOS\n"));
    // The boot drive is accepted in lower case and with a colon. No target is given, so the
    // program goes to C:\QN while the edit is made on D:.
    support::run_result r = m.run({"--mount", "D=" + d, "--autoexec", "yes", "--boot-drive", "d:"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The new folder goes in front of the old PATH, and QN.BAT is added as a last line without a
    // line end. The text from before the edit is kept as AUTOEXEC.QN beside it, and C: gets no
    // AUTOEXEC.BAT.
    EXPECT_EQ(support::read_file(d + "/AUTOEXEC.BAT"), dos_text("PATH C:\\QN;D:\\DOS\nQN.BAT"));
    EXPECT_EQ(support::read_file(d + "/AUTOEXEC.QN"), dos_text("PATH D:\\DOS\n"));
    EXPECT_FALSE(support::file_exists(m.c + "/AUTOEXEC.BAT"));
}

TEST(answers_file, a_bad_line_is_refused_with_its_number_before_anything_runs)
{
    const struct {
        const char* text;
        const char* err;
    } cases[] = {
        {"# saved\ntarget C:\\QN\nfoo bar\n",
         "line 3: unknown answer \"foo\" (target, source, autoexec or boot-drive)"},
        {"autoexec\n", "line 1: autoexec: value missing"},
        {"\nautoexec yes\nautoexec no\n", "line 3: autoexec: answered twice"},
        {"autoexec YES\n", "line 1: autoexec: must be yes or no"},
        {"boot-drive 3\r\n", "line 1: boot-drive: must be a drive letter (A to Z)"},
        // Control bytes are shown as the log shows them, never sent to the
        // terminal.
        {"\x1b]0;owned\x07 yes\n", "line 1: unknown answer \"?]0;owned?\" (target, source, autoexec or boot-drive)"},
    };
    for (const auto& c : cases) {
        // Each case gets a new machine, so files left by one case cannot affect the tree check of
        // the next.
        answered_machine m;
        support::write_file(m.work + "/qn.answers", c.text);
        support::run_result r = m.run({"--answers", "qn.answers"});
        EXPECT_EQ(r.code, 2) << c.text;
        EXPECT_EQ(r.err, std::string("qninst: --answers qn.answers: ") + c.err + "\n") << c.text;
        EXPECT_EQ(read_tree(m.c), (tree{{"GAMES/", ""}})) << c.text;
    }
}

TEST(answers_file, the_command_line_stands_over_the_file)
{
    answered_machine m;
    // The file's target would be refused as a floppy drive, so success shows that the option
    // replaced it before it was judged. The autoexec answer still comes from the file; without one
    // the run would be refused.
    support::write_file(m.work + "/qn.answers", "target B:\\QN\nautoexec no\n");
    support::run_result r = m.run({"--answers", "qn.answers", "--target", "C:\\GAMES\\QN"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(support::file_exists(m.c + "/GAMES/QN/QN.BAT"));
}

// The user edits the target and says Yes in a scripted run; the answers it
// saved install the same tree from scratch with no script.
TEST(saved_answers, replay_an_interactive_run_to_the_same_tree)
{
    answered_machine interactive;
    // The target is typed in lower case, yet the saved answers hold it in capitals. The y after
    // the longest wait is the Yes that is saved as "autoexec yes".
    support::write_file(interactive.work + "/input.script",
                        "key i\nwait 500\nkey t\nwait 300\nkey c:\\games\\qn{Enter}\nwait 300\nkey {Enter}\n"
                        "wait 14000\nkey y\nwait 500\nkey {Enter}\nwait 500\n");
    support::run_result first = interactive.run({"--script", "input.script", "--save-answers", "qn.answers"});
    ASSERT_EQ(first.code, 0) << first.err;
    const std::string saved = support::read_file(interactive.work + "/qn.answers");
    // The source and the boot drive are saved too, although the script did not type them, so the
    // replay does not depend on what the dialogs would show.
    EXPECT_EQ(saved, "# qninst " QNINST_VERSION
                     " answers\ntarget C:\\GAMES\\QN\nsource A:\\\nautoexec yes\n"
                     "boot-drive C\n");

    // The replay gets its own empty machine and only the saved text, so nothing the first run
    // installed can help it.
    answered_machine replay;
    support::write_file(replay.work + "/qn.answers", saved);
    support::run_result second = replay.run({"--answers", "qn.answers"});
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, first.out);
    tree installed = read_tree(interactive.c);
    EXPECT_EQ(read_tree(replay.c), installed);
    // Two trees that both lack the program would also be equal. These counts make sure that the
    // first run really installed it and wrote an AUTOEXEC.BAT.
    EXPECT_EQ(installed.count("GAMES/QN/QNE.EXE"), 1u);
    EXPECT_EQ(installed.count("AUTOEXEC.BAT"), 1u);
}

// Saved answers replace a file of that name whole, keep its permission bits
// (a private answers file stays private) and leave nothing beside it.
TEST(saved_answers, replace_an_earlier_file_keeping_its_mode)
{
    answered_machine m;
    const std::string path = m.work + "/qn.answers";
    support::write_file(path, "# earlier answers\n");
    // Read and write for the owner alone is narrower than the mode a new file usually gets, so a
    // replacement that did not copy the mode would show up below.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    support::run_result r = m.run({"--target", "C:\\GAMES\\QN", "--autoexec", "no", "--save-answers", "qn.answers"});
    ASSERT_EQ(r.code, 0) << r.err;
    // With autoexec answered no there is no boot drive to record, so the file has no boot-drive
    // line. The earlier comment must be gone as well.
    EXPECT_EQ(support::read_file(path),
              "# qninst " QNINST_VERSION " answers\ntarget C:\\GAMES\\QN\nsource A:\\\nautoexec no\n");
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::vector<std::string> names;
    // This run writes no log, so the answers file must be the only entry in the work folder; a
    // temporary file left from the replacement would be listed here.
    for (const auto& e : std::filesystem::directory_iterator(m.work)) {
        names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"qn.answers"});
}

}  // namespace
