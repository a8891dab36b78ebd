// --record: the input of a run written as a script of the program's own
// times, which a headless run replays to the same drives, output and exit
// code; pointer moves only where a hit test could see them.
#include "build_info.h"
#include "testing/e2e_fixture.h"

namespace {

struct record_machine {
    std::string a = support::make_temp_dir("record-a");
    std::string c = support::make_temp_dir("record-c");
    std::string work = support::make_temp_dir("record-run");

    record_machine()
    {
        copy_tree(DEMO_DIR, a);
    }

    support::run_result run(const std::vector<std::string>& options) const
    {
        std::vector<std::string> args = {QNINST_BINARY, "--headless", "--mount", "A=" + a, "--mount", "C=" + c};
        args.insert(args.end(), options.begin(), options.end());
        return support::run_program(args, "", work);
    }
};

// The mouse wanders over the welcome screen with no button held, then
// drags with the left button held beside the buttons; keys without a plain
// character ({ and a cursor key, both ignored there) come in, Install is
// clicked, the Target typed, Ok pressed and dragged within the button, No
// clicked and the notice closed with Enter.
const char wandering_script[] =
    "wait 300\nkey {#123}{Left}\nmove 10 10\nmove 20 20\nwait 5\nmove 30 30\nwait 5\n"
    "move 100 100\ndown\nwait 50\nmove 105 105\nmove 110 110\nwait 50\nmove 120 120\nwait 50\nup\nwait 50\n"
    "move 240 231\ndown\nwait 150\nup\n"
    "wait 500\nkey t\nwait 300\nkey C:\\QN{Enter}\nwait 800\n"
    "move 460 245\ndown\nwait 100\nmove 470 251\nwait 100\nmove 471 252\nwait 100\nup\n"
    "wait 14000\nclick 409 251\nwait 500\nkey {Enter}\nwait 500\n";

// A wait is written only where time passed: "wait 0" says nothing, and a
// replay must not depend on it.
::testing::AssertionResult no_empty_waits(const std::string& script)
{
    for (const std::string& line : support::lines_of(script)) {
        if (line == "wait 0") {
            return ::testing::AssertionFailure() << "a \"wait 0\" line in\n" << script;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(record, a_recorded_run_replays_to_the_same_drives_and_output)
{
    record_machine first;
    support::write_file(first.work + "/input.script", wandering_script);
    support::run_result recorded = first.run({"--script", "input.script", "--record", "run.script"});
    ASSERT_EQ(recorded.code, 0) << recorded.err;
    const std::string script = support::read_file(first.work + "/run.script");
    EXPECT_EQ(script.rfind("# qninst " QNINST_VERSION " recording", 0), 0u) << script;
    EXPECT_TRUE(no_empty_waits(script));

    record_machine second;
    support::write_file(second.work + "/run.script", script);
    support::run_result replayed = second.run({"--script", "run.script"});
    EXPECT_EQ(replayed.code, recorded.code) << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out);
    tree installed = read_tree(first.c);
    EXPECT_EQ(read_tree(second.c), installed);
    EXPECT_EQ(installed.count("QN/QNE.EXE"), 1u) << "the run did install";
}

// Every click pressed and released in the same millisecond, as a click
// from xdotool comes and as --record writes a click that was over within
// one: Install, the Target line, then a new target typed, Ok, No to the
// AUTOEXEC.BAT offer and Ok on the notice. Each counts, and the recording
// of the run replays to the same target and the same end.
TEST(record, clicks_within_one_millisecond_count_and_replay_alike)
{
    const char zero_length_clicks[] =
        "wait 300\nmove 240 231\ndown\nup\n"
        "wait 500\nmove 300 164\ndown\nup\nwait 300\nkey C:\\QX{Enter}\n"
        "wait 1000\nmove 470 251\ndown\nup\n"
        "wait 14000\nmove 409 251\ndown\nup\nwait 500\nmove 320 251\ndown\nup\nwait 500\n";
    record_machine first;
    support::write_file(first.work + "/input.script", zero_length_clicks);
    support::run_result recorded = first.run({"--script", "input.script", "--record", "run.script"});
    EXPECT_EQ(recorded.code, 0) << recorded.err;
    tree installed = read_tree(first.c);
    EXPECT_EQ(installed.count("QX/QNE.EXE"), 1u) << "installed into the target typed";
    EXPECT_EQ(installed.count("AUTOEXEC.BAT"), 0u) << "No was clicked";
    const std::string script = support::read_file(first.work + "/run.script");
    EXPECT_TRUE(no_empty_waits(script));
    EXPECT_NE(script.find("\ndown left\nup left\n"), std::string::npos) << script;

    record_machine second;
    support::write_file(second.work + "/run.script", script);
    support::run_result replayed = second.run({"--script", "run.script"});
    EXPECT_EQ(replayed.code, recorded.code) << replayed.err;
    EXPECT_EQ(replayed.out, recorded.out);
    EXPECT_EQ(read_tree(second.c), installed);
}

TEST(record, pointer_moves_are_kept_only_where_a_hit_test_sees_them)
{
    record_machine m;
    support::write_file(m.work + "/input.script", wandering_script);
    ASSERT_EQ(m.run({"--script", "input.script", "--record", "run.script"}).code, 0);
    const std::string script = support::read_file(m.work + "/run.script");
    std::vector<std::string> moves;
    for (const std::string& line : support::lines_of(script)) {
        if (line.rfind("move ", 0) == 0) {
            moves.push_back(line);
        }
    }
    // The wandering before the first press is left out; the drag on the
    // welcome screen is kept once a pass (105 105 came in the same pass as
    // 110 110); on Ok the program went on to copy at the press and saw no
    // position until the release.
    EXPECT_EQ(moves, (std::vector<std::string>{"move 100 100", "move 110 110", "move 120 120", "move 240 231",
                                               "move 460 245", "move 471 252", "move 409 251"}));
    EXPECT_NE(script.find("key {#123}"), std::string::npos) << "a { is written by its code";
    EXPECT_NE(script.find("key {Left}"), std::string::npos);
}

TEST(record, a_folder_that_cannot_take_it_is_refused_before_anything_runs)
{
    record_machine m;
    support::run_result r = m.run({"--keys", "c", "--record", "no/such/folder/run.script"});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "qninst: --record no/such/folder/run.script: cannot write into no/such/folder\n");
}

}  // namespace
