// Installations taken back: every installing run of the demo, answered up
// front, then --uninstall, must give back drives A: and C: as they were
// (names, contents, permission bits, DOS dates); what the user changed in
// between is kept and named; a record that leads anywhere else is refused
// and nothing of it followed.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/host/machine/install_record.h"
#include "platform/host/machine/sha256.h"
#include "testing/dry_run_check.h"
#include "testing/e2e_fixture.h"

namespace {

namespace fs = std::filesystem;

// A folder's entries with what an uninstall must put back: the bytes, the
// permission bits and, for a file, its time as DOS keeps it (two-second
// steps).
struct entry_state {
    // Stays empty for a folder, whose key ends in a slash instead ("QN/"), so a folder is compared
    // by its permission bits alone.
    std::string bytes;
    unsigned mode;
    // Whole seconds halved: 738936006 and 738936007 both give 369468003 and count as equal,
    // 738936008 does not. Folders hold 0 here, because putting files into a folder and taking them
    // out again moves its own time even when its content ends up the same.
    long long dos_time;
    bool operator==(const entry_state&) const = default;
};
using full_tree = std::map<std::string, entry_state>;

// Takes the names and bytes from read_tree and adds bits and time with one lstat per entry; lstat
// looks at a symbolic link itself, not at what it points to. The check inside is an EXPECT because
// the function returns a value, and an ASSERT compiles in void functions alone.
full_tree read_full_tree(const std::string& dir)
{
    full_tree result;
    for (const auto& [path, bytes] : read_tree(dir)) {
        struct stat info {};
        EXPECT_EQ(::lstat((dir + "/" + path).c_str(), &info), 0) << path;
        const bool folder = path.back() == '/';
        result[path] = {bytes, static_cast<unsigned>(info.st_mode & 07777),
                        folder ? 0 : static_cast<long long>(info.st_mtime) / 2};
    }
    return result;
}

// Compares in two passes, since neither finds everything: the first goes through the old entries
// and reports the lost and the changed ones, the second goes through the new entries and reports
// those that were not there before. It reports all differences instead of stopping at the first;
// the drive is just a prefix for the messages.
void expect_same(const full_tree& before, const full_tree& after, const std::string& drive)
{
    for (const auto& [path, state] : before) {
        auto found = after.find(path);
        if (found == after.end()) {
            ADD_FAILURE() << drive << path << " is gone";
        } else if (!(found->second == state)) {
            // Modes are printed in octal, so the stream has to be set back to decimal before the
            // times. The time shown is the halved value doubled again, hence even: 738936007
            // appears as 738936006.
            ADD_FAILURE() << drive << path << " differs: " << found->second.bytes.size() << " bytes, mode " << std::oct
                          << found->second.mode << ", time " << std::dec << found->second.dos_time * 2 << "; was "
                          << state.bytes.size() << " bytes, mode " << std::oct << state.mode << ", time " << std::dec
                          << state.dos_time * 2;
        }
    }
    for (const auto& [path, state] : after) {
        if (before.count(path) == 0) {
            ADD_FAILURE() << drive << path << " is left";
        }
    }
}

// Host folders: a and c are mounted as the DOS drives, work is the folder the program runs in.
// Logs and scripts given by a bare name land in work, apart from the drives, so they never show up
// as a difference on C:.
struct drives {
    std::string a, c, work;
};

drives fresh_drives()
{
    return {support::make_temp_dir("undo-a"), support::make_temp_dir("undo-c"), support::make_temp_dir("undo-run")};
}

// The lower-case path line and the empty line matter: the installed file has PATH C:\QN;C:\DOS and
// no empty line. Undoing the edit line by line would hardly give these bytes again, so an equal
// file shows that the original text came back.
const std::string old_autoexec = dos_text("@ECHO OFF\npath c:\\dos\n\nSET TEMP=C:\\TEMP\n");

// Works on a copy, so that a test can cut, change or delete distribution files without touching
// DEMO_DIR, which the other tests read too.
void demo_on_a(drives& d)
{
    copy_tree(DEMO_DIR, d.a);
}

// A file of the user's from long ago, at an odd second (DOS keeps two-second
// steps), with bits of its own.
void put_old_file(const std::string& path, const std::string& bytes, unsigned mode)
{
    support::write_file(path, bytes);
    ::chmod(path.c_str(), mode);
    // Access and modification time, both set to the same odd second. After the chmod and the
    // write, because writing the file would set a new modification time.
    struct utimbuf times {
        738936007, 738936007
    };
    ::utime(path.c_str(), &times);
}

void demo_and_autoexec(drives& d)
{
    demo_on_a(d);
    put_old_file(d.c + "/AUTOEXEC.BAT", old_autoexec, 0640);
}

// Half of a packed file, so that this installation ends with code 1 although the other files are
// extracted. The damage is done before the first snapshot and thus belongs to the state that must
// come back.
void demo_damaged(drives& d)
{
    demo_on_a(d);
    const std::string bytes = demo_file("VX.EX_");
    support::write_file(d.a + "/VX.EX_", bytes.substr(0, bytes.size() / 2));
}

// Files of the user's own beside the target: they stay as they are.
void demo_and_user_files(drives& d)
{
    demo_and_autoexec(d);
    fs::create_directory(d.c + "/GAMES");
    put_old_file(d.c + "/GAMES/ORBITS.EXE", "MZ mine", 0600);
}

// An empty folder of the user's as the target: it stays after the uninstall.
void demo_and_empty_target(drives& d)
{
    demo_on_a(d);
    fs::create_directory(d.c + "/QN");
    ::chmod((d.c + "/QN").c_str(), 0750);
}

// For a case that wants both drives empty. The test calls arrange without looking for nullptr, so
// a case with nothing to arrange still needs a function.
void nothing(drives&) {}

// One installation to be taken back. The uninstall is expected to end with 0 in all cases, also
// where the installation itself stopped with 1: what a failed run had already written must go as
// well.
struct round_trip {
    const char* name;
    void (*arrange)(drives&);
    // Appended to the command line as they stand. The test also searches them for --target,
    // because the uninstall has to be told the same folder.
    std::vector<std::string> answers;
    // In units of 1024 bytes: "100" is what the source check below reports as 102400 bytes free.
    const char* free_kb;  // nullptr: unlimited
    int install_code;
};

// clang-format off
const round_trip round_trips[] = {
    {"default_install_declining_the_offer", demo_on_a, {"--autoexec", "no"}, nullptr, 0},
    {"autoexec_edited_with_a_backup", demo_and_autoexec, {"--autoexec", "yes"}, nullptr, 0},
    {"autoexec_created_without_a_backup", demo_on_a, {"--autoexec", "yes"}, nullptr, 0},
    {"another_target_beside_the_users_files", demo_and_user_files, {"--target", "C:\\QUINTREL", "--autoexec", "yes"}, nullptr, 0},
    {"into_an_empty_folder_of_the_users", demo_and_empty_target, {"--autoexec", "no"}, nullptr, 0},
    {"damaged_packed_file_kept_the_others_extracted", demo_damaged, {"--autoexec", "no"}, nullptr, 1},
    {"source_without_distribution", nothing, {"--autoexec", "no"}, nullptr, 1},
    {"drive_full_during_copy", demo_on_a, {"--autoexec", "no"}, "100", 1},
    {"drive_full_during_extraction_keeps_the_packed_file", demo_on_a, {"--autoexec", "no"}, "419", 1},
};
// clang-format on

void PrintTo(const round_trip& r, std::ostream* os)
{
    *os << r.name;
}

// Puts together a headless installation from both mounts, with the answers last. It is used with
// real answers and, by the source check, with --check-source in their place.
std::vector<std::string> install_args(const drives& d, const std::vector<std::string>& answers,
                                      const char* free_kb = nullptr)
{
    // The limit is part of the mount argument, after a comma: a folder /tmp/x with "100" gives
    // C=/tmp/x,free=100, and with nullptr plain C=/tmp/x.
    std::string drive_c = "C=" + d.c + (free_kb != nullptr ? std::string(",free=") + free_kb : "");
    std::vector<std::string> args = {QNINST_BINARY, "--headless", "--mount", "A=" + d.a, "--mount", drive_c};
    args.insert(args.end(), answers.begin(), answers.end());
    return args;
}

// Mounts C: alone: taking an installation back must work without the source in drive A:. Without a
// --target among the further arguments, the tests expect it to look for the installation into
// C:\QN.
support::run_result uninstall(const drives& d, const std::vector<std::string>& more = {})
{
    std::vector<std::string> args = {QNINST_BINARY, "--uninstall", "--headless", "--mount", "C=" + d.c};
    args.insert(args.end(), more.begin(), more.end());
    return support::run_program(args, "", d.work);
}

class undo : public ::testing::TestWithParam<round_trip> {};

// Snapshot, install, look it up in the list, uninstall, compare, uninstall once more. The
// snapshots come after arrange, so the user's own files and any damage count as the state before.
TEST_P(undo, install_then_uninstall_gives_the_drives_back)
{
    const round_trip& r = GetParam();
    drives d = fresh_drives();
    r.arrange(d);
    const full_tree a = read_full_tree(d.a);
    const full_tree c = read_full_tree(d.c);

    support::run_result installed = support::run_program(install_args(d, r.answers, r.free_kb), "", d.work);
    // An ASSERT, since after an unexpected installation result the comparisons below would say
    // nothing about the uninstall.
    ASSERT_EQ(installed.code, r.install_code) << installed.err;
    std::vector<std::string> target;
    // Stops one short of the end because it reads the answer after the match; with {"--target",
    // "C:\\QUINTREL", "--autoexec", "yes"} it matches at 0 and takes entry 1. In the cases without
    // --target the list stays empty and the default folder applies.
    for (std::size_t i = 0; i + 1 < r.answers.size(); ++i) {
        if (r.answers[i] == "--target") {
            target = {"--target", r.answers[i + 1]};
        }
    }
    // No drive is mounted here: the list is made from records kept outside the drives. The record
    // names the host folder with symbolic links resolved, hence fs::canonical; a temporary folder
    // reached through a link would not be found otherwise.
    support::run_result listed = support::run_program({QNINST_BINARY, "--installed"});
    EXPECT_NE(listed.out.find(" C=" + fs::canonical(d.c).string() + " "), std::string::npos) << listed.out;

    target.insert(target.end(), {"--log", "undo.log"});
    support::run_result undone = uninstall(d, target);
    EXPECT_EQ(undone.code, 0) << undone.out << undone.err;
    EXPECT_EQ(undone.err, "");
    // Drive A: is compared too, although the uninstall never mounts it: this checks that the
    // installation wrote nothing to its source.
    expect_same(a, read_full_tree(d.a), "A:/");
    expect_same(c, read_full_tree(d.c), "C:/");
    const std::string log = support::read_file(d.work + "/undo.log");
    EXPECT_NE(log.find("stage=exit result=done code=0"), std::string::npos) << log;

    // The record went with the installation.
    support::run_result again = uninstall(d, target);
    // The same command that has just succeeded must now fail, which shows that the record was
    // removed and not merely marked.
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("no record of an installation into"), std::string::npos) << again.err;
}

// The case's name becomes part of the test's name. GoogleTest accepts letters, digits and
// underscores there and wants no name twice, a rule for every new row of the table.
INSTANTIATE_TEST_SUITE_P(demo, undo, ::testing::ValuesIn(round_trips),
                         [](const ::testing::TestParamInfo<round_trip>& p) { return std::string(p.param.name); });

// An installation with the AUTOEXEC.BAT edit, done.
drives installed_with_autoexec()
{
    // The common start of the tests below, into the default folder C:\QN. A failed installation is
    // reported with EXPECT, as the function must return the drives either way.
    drives d = fresh_drives();
    demo_and_autoexec(d);
    support::run_result r = support::run_program(install_args(d, {"--autoexec", "yes"}), "", d.work);
    EXPECT_EQ(r.code, 0) << r.err;
    return d;
}

TEST(uninstall, keeps_and_names_what_the_user_changed)
{
    drives d = installed_with_autoexec();
    std::string config = support::read_file(d.c + "/QN/CONFIG.QN");
    // Changes a byte in place, so the size stays as it was and a check of sizes alone would miss
    // it; the digest has to find it. The file must be longer than 60 bytes and have something
    // other than x at that place.
    config[60] = 'x';
    support::write_file(d.c + "/QN/CONFIG.QN", config);
    const std::string autoexec = support::read_file(d.c + "/AUTOEXEC.BAT") + "\r\nSET MINE=1\r\n";
    support::write_file(d.c + "/AUTOEXEC.BAT", autoexec);

    support::run_result r = uninstall(d);
    EXPECT_EQ(r.code, 1);
    // The two kept are CONFIG.QN and AUTOEXEC.BAT. The backup and the folder C:\QN stay as a
    // consequence and are not counted, so the number is smaller than the number of entries left on
    // the drive. The hints give both lines of the edit that the user would have to undo.
    EXPECT_EQ(r.out,
              "C:\\QN\\CONFIG.QN was changed since the installation: kept\n"
              "C:\\AUTOEXEC.BAT was changed since the installation: kept\n"
              "  undo by hand: the line PATH C:\\QN;C:\\DOS back to path c:\\dos\n"
              "  undo by hand: remove the line QN.BAT\n"
              "  (C:\\AUTOEXEC.QN holds the file as it was before the installation)\n"
              "C:\\QN: uninstalled in part: 2 kept, 0 failed\n");
    // The backup must outlive this run: AUTOEXEC.BAT still carries the installation's lines, and
    // AUTOEXEC.QN is the one copy of the text before them.
    tree left = read_tree(d.c);
    EXPECT_EQ(left,
              (tree{{"AUTOEXEC.BAT", autoexec}, {"AUTOEXEC.QN", old_autoexec}, {"QN/", ""}, {"QN/CONFIG.QN", config}}));
    support::run_result listed = support::run_program({QNINST_BINARY, "--installed"});
    // Something was kept, so the record stays and is marked. Without it the second run below would
    // have nothing to go by.
    EXPECT_NE(listed.out.find("C:\\QN C=" + fs::canonical(d.c).string() + " "), std::string::npos);
    EXPECT_NE(listed.out.find(" partly-uninstalled\n"), std::string::npos) << listed.out;

    // Put back as installed, a second run finds the rest and finishes.
    support::write_file(d.c + "/AUTOEXEC.BAT", dos_text("@ECHO OFF\nPATH C:\\QN;C:\\DOS\nSET TEMP=C:\\TEMP\nQN.BAT"));
    // The other way to settle a kept file: the user deletes it. A file that is already gone must
    // not count as a failure, so the second run is expected to end with 0.
    fs::remove(d.c + "/QN/CONFIG.QN");
    support::run_result again = uninstall(d);
    EXPECT_EQ(again.code, 0) << again.out << again.err;
    EXPECT_EQ(read_tree(d.c), (tree{{"AUTOEXEC.BAT", old_autoexec}}));
}

// Gives the digest as hexadecimal text, the form it has in a record, so that a test can write a
// file line whose digest is right.
std::string sha256_of(const std::string& bytes)
{
    host::sha256 digest;
    digest.add(bytes.data(), bytes.size());
    return digest.hex();
}

// The record of the installation into C:\QN on the drives' C:, by its key.
std::string record_file_of(const drives& d)
{
    // The record's name is derived from the host folder of C: and the DOS target together, so the
    // same target on another host folder has another record. The folder must be resolved as the
    // program does it, or the test would edit a file that nobody reads.
    return host::install_record::path_for(fs::canonical(d.c).string(), "C:\\QN");
}

// A valid record made bad in one place. The second argument of edit is the size, time and digest
// part of a file line that fits the decoy, so that a refusal comes from where the path leads and
// not from a digest that does not match.
struct hostile_case {
    const char* name;
    std::string (*edit)(const std::string& record, const std::string& decoy_line);
};

// Returns the text unchanged when there is nothing to replace. For the logs below that is an
// ordinary case; for a hostile case it means that the record's wording has changed, and the test
// then fails because the uninstall goes through instead of being refused.
std::string replace_first(std::string text, const std::string& what, const std::string& with)
{
    const std::size_t at = text.find(what);
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

// clang-format off
const hostile_case hostile_cases[] = {
    {"a_file_outside_the_target", [](const std::string& r, const std::string& decoy) {
        return r + "file C:\\DECOY.TXT " + decoy + "\n"; }},
    {"a_way_up_with_dot_dot", [](const std::string& r, const std::string& decoy) {
        return r + "file C:\\QN\\..\\DECOY.TXT " + decoy + "\n"; }},
    {"a_device_name", [](const std::string& r, const std::string& decoy) {
        // DOS takes CON for the console in any folder, so this path lies inside the target and
        // still names no file.
        return r + "file C:\\QN\\CON " + decoy + "\n"; }},
    {"a_target_of_another_drive", [](const std::string& r, const std::string&) {
        // The text replaced ends in a space and the new one does not, so /elsewhere is joined to
        // the path that follows it. The record then speaks of another host folder than the one it
        // was looked up by.
        return replace_first(r, "drive C ", "drive C /elsewhere"); }},
    {"an_autoexec_elsewhere", [](const std::string& r, const std::string&) {
        return replace_first(r, "autoexec C:\\AUTOEXEC.BAT", "autoexec C:\\QN\\..\\DECOY.TXT"); }},
    {"a_huge_record", [](const std::string& r, const std::string&) {
        return r + "# " + std::string(70000, 'x') + "\n"; }},
    {"an_unknown_line", [](const std::string& r, const std::string&) {
        // A line of an unknown kind must not be skipped: the whole record is refused, with all its
        // good lines.
        return r + "run C:\\DECOY.TXT\n"; }},
};
// clang-format on

void PrintTo(const hostile_case& h, std::ostream* os)
{
    *os << h.name;
}

class hostile_record : public ::testing::TestWithParam<hostile_case> {};

// The installation is complete and the rest of the record is true, so a program that worked line
// by line would remove files before it met the bad line. Comparing all of C: shows that the record
// is checked as a whole before the first removal.
TEST_P(hostile_record, is_refused_and_nothing_followed)
{
    drives d = installed_with_autoexec();
    const std::string decoy = "a file of the user's\r\n";
    support::write_file(d.c + "/DECOY.TXT", decoy);
    const std::string path = record_file_of(d);
    // Makes sure that the name worked out here is the record's. Otherwise the write below would
    // create a stray file and the uninstall would follow the real record.
    ASSERT_TRUE(support::file_exists(path)) << path;
    // The size is that of the 22 bytes written to DECOY.TXT, and the digest is computed from the
    // same string, so this part of the line is true of the file.
    const std::string decoy_line = std::to_string(decoy.size()) + " 2026-12-21 11:00:00 " + sha256_of(decoy);
    support::write_file(path, GetParam().edit(support::read_file(path), decoy_line));
    const full_tree before = read_full_tree(d.c);

    support::run_result r = uninstall(d);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(": refused\n"), std::string::npos) << r.err;
    // One line break in all: the refusal is a single message, without a further line for each
    // entry.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    expect_same(before, read_full_tree(d.c), "C:/");
}

INSTANTIATE_TEST_SUITE_P(records, hostile_record, ::testing::ValuesIn(hostile_cases),
                         [](const ::testing::TestParamInfo<hostile_case>& p) { return std::string(p.param.name); });

TEST(uninstall, without_a_record_refuses_in_one_line)
{
    drives d = fresh_drives();
    support::run_result r = uninstall(d, {"--target", "C:\\NEVER"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qninst: --uninstall: no record of an installation into C:\\NEVER on " +
                         fs::canonical(d.c).string() + " (qninst --installed lists them)\n");
    // There is still no record on this drive, yet the answer is about the option and the code is 2
    // instead of 1: the arguments are checked before any record is looked for.
    support::run_result bad = uninstall(d, {"--autoexec", "no"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err, "qninst: --uninstall: takes --target, not --autoexec\n");
}

// ---- The source check. ----

void cut_vx(const std::string& a)
{
    const std::string bytes = demo_file("VX.EX_");
    support::write_file(a + "/VX.EX_", bytes.substr(0, bytes.size() / 2));
}

// Header word 16 changed: the header bytes go into the member's CRC, so no
// check word matches it any more.
void change_word_16(const std::string& a)
{
    std::string bytes = demo_file("QNE.EX_");
    // The byte at offset 18. An exclusive or with a value other than 0 is sure to change it,
    // whatever it was, and the file keeps its length, so the damage cannot be noticed by size.
    bytes[2 + 16] = static_cast<char>(bytes[2 + 16] ^ 0x5A);
    support::write_file(a + "/QNE.EX_", bytes);
}

// One state of the source and what the check says of it. The table's rows go from a sound source
// over missing and damaged files to a drive that is too small.
struct source_case {
    const char* name;
    void (*spoil)(const std::string& a);  // nullptr: the demo as built
    // As in round_trip. With "100", QNE.EXE's 136138 bytes exceed the 102400 free, so the member
    // and the whole are both reported. With "419" there are 429056 bytes free: the member fits and
    // the total alone is reported.
    const char* free_kb;
    int code;
    // Beginnings are enough, so the rows need not repeat the sizes and details at the end of a
    // message. The number of lines must match exactly, though.
    std::vector<std::string> lines;  // each the start of a line, in order
};

// clang-format off
const source_case source_cases[] = {
    {"the_demo_is_sound", nullptr, nullptr, 0,
     {"A:\\: the eleven distribution files are there, every packed member decodes and fits on C:"}},
    {"missing_files", [](const std::string& a) { fs::remove(a + "/NOTES"); fs::remove(a + "/FORMS._"); }, nullptr, 1,
     {"A:\\NOTES: missing from the source", "A:\\FORMS._: missing from the source"}},
    {"a_cut_packed_file", cut_vx, nullptr, 1, {"A:\\VX.EX_: the file ends inside the compressed data"}},
    {"a_damaged_member", change_word_16, nullptr, 1, {"A:\\QNE.EX_: damaged: neither the trailer word"}},
    {"no_room_for_a_member_nor_the_whole", nullptr, "100", 1,
     {"A:\\QNE.EX_: its member QNE.EXE (136138 bytes) does not fit in the 102400 bytes free on C:",
      "C:\\QN: the installation needs"}},
    {"room_for_each_member_not_for_the_whole", nullptr, "419", 1, {"C:\\QN: the installation needs"}},
};
// clang-format on

void PrintTo(const source_case& s, std::ostream* os)
{
    *os << s.name;
}

class check_source : public ::testing::TestWithParam<source_case> {};

// Each case runs twice on the same drives. The first round must leave them untouched, which is
// checked, and so the second starts from the same state.
TEST_P(check_source, says_each_problem_in_a_line_and_writes_nothing)
{
    const source_case& s = GetParam();
    drives d = fresh_drives();
    demo_on_a(d);
    if (s.spoil != nullptr) {
        // Before the snapshots, so that the removed or damaged files are not taken for changes
        // made by the program.
        s.spoil(d.a);
    }
    const tree a = read_tree(d.a);
    const tree c = read_tree(d.c);

    // Alone, then before an answered installation, which it stops.
    for (bool answered : {false, true}) {
        std::vector<std::string> args = install_args(d, {"--check-source"}, s.free_kb);
        if (answered) {
            // With this answer the same command would go on to install; without it the check is
            // all there is to do.
            args.insert(args.end(), {"--autoexec", "no"});
        }
        support::run_result r = support::run_program(args, "", d.work);
        const std::vector<std::string> lines = support::lines_of(r.out);
        // The one combination that does install: a sound source with the answers given. C: has to
        // change here, so the round leaves before the comparisons that expect nothing written, and
        // just the first line of the output is compared.
        if (answered && s.code == 0) {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(lines.front(), s.lines.front());
            EXPECT_TRUE(support::file_exists(d.c + "/QN/QUINTREL.EXE")) << "the installation went on";
            continue;
        }
        EXPECT_EQ(r.code, s.code) << r.err;
        // Must stop the test on a mismatch, because the loop below runs over the lines printed and
        // uses the same index for the lines expected.
        ASSERT_EQ(lines.size(), s.lines.size()) << r.out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Cuts the printed line to the length of the expected beginning. A printed line that
            // is shorter stays as it is and simply compares unequal.
            EXPECT_EQ(lines[i].substr(0, std::string(s.lines[i]).size()), s.lines[i]);
        }
        EXPECT_EQ(read_tree(d.a), a);
        EXPECT_EQ(read_tree(d.c), c) << "nothing written";
    }
}

INSTANTIATE_TEST_SUITE_P(demo, check_source, ::testing::ValuesIn(source_cases),
                         [](const ::testing::TestParamInfo<source_case>& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// A run killed between writing AUTOEXEC.BAT back and removing its backup
// (and after some of the files went): run again, it finishes.
TEST(uninstall, finishes_a_run_that_stopped_after_the_restore)
{
    drives d = installed_with_autoexec();
    // AUTOEXEC.BAT now holds the backup's bytes and no longer those of the installation. The
    // uninstall must see that it is already restored, not report it as changed by the user, and go
    // on to remove AUTOEXEC.QN.
    put_old_file(d.c + "/AUTOEXEC.BAT", old_autoexec, 0640);
    fs::remove(d.c + "/QN/NOTES");
    fs::remove(d.c + "/QN/QNE.EXE");

    support::run_result r = uninstall(d);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // The whole output: the two files deleted beforehand are neither reported nor counted.
    EXPECT_EQ(r.out, "C:\\QN: uninstalled\n");
    EXPECT_EQ(read_tree(d.c), (tree{{"AUTOEXEC.BAT", old_autoexec}}));
}

}  // namespace

// ---- An install log as the record. ----

namespace {

// An installation with the AUTOEXEC.BAT edit and its install log, the
// record gone.
drives installed_with_a_log()
{
    drives d = fresh_drives();
    demo_and_autoexec(d);
    std::vector<std::string> args = install_args(d, {"--autoexec", "yes", "--log", "install.log"});
    support::run_result r = support::run_program(args, "", d.work);
    EXPECT_EQ(r.code, 0) << r.err;
    // From here on the log is the one account of this installation, so a test that succeeds cannot
    // have used the record instead.
    fs::remove(record_file_of(d));
    return d;
}

// A log supports fewer conclusions than a record. Files whose size it gives can be checked by that
// size and are removed if it fits; those it cannot vouch for are kept, even though nobody changed
// them here.
TEST(uninstall_from_log, checks_sizes_and_keeps_what_it_cannot_verify)
{
    drives d = installed_with_a_log();
    const std::string installed_autoexec = support::read_file(d.c + "/AUTOEXEC.BAT");
    // Six bytes longer, so the size gives the change away. A change that keeps the length, like
    // the one to CONFIG.QN in the test with a record, would not do here.
    support::write_file(d.c + "/QN/NOTES", support::read_file(d.c + "/QN/NOTES") + "mine\r\n");
    const tree installed = read_tree(d.c);

    // No --target: the log's own.
    support::run_result r = uninstall(d, {"--from-log", "install.log"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "C:\\QN\\NOTES was changed since the installation: kept\n"
              "C:\\QN\\QN.BAT cannot be verified from the install log: kept\n"
              "C:\\QN\\QUINTREL.DAT cannot be verified from the install log: kept\n"
              "C:\\QN\\CONFIG.QN cannot be verified from the install log: kept\n"
              "C:\\AUTOEXEC.BAT cannot be verified from the install log: kept\n"
              "  undo by hand: the line PATH C:\\QN;C:\\DOS back to path c:\\dos\n"
              "  undo by hand: remove the line QN.BAT\n"
              "  (C:\\AUTOEXEC.QN holds the file as it was before the installation)\n"
              "C:\\QN: uninstalled in part: 5 kept, 0 failed\n");
    tree kept;
    // The five files reported as kept, and with them the backup and the folder. Using at() makes a
    // misspelt name fail the test instead of adding an empty entry.
    for (const char* name :
         {"AUTOEXEC.BAT", "AUTOEXEC.QN", "QN/", "QN/NOTES", "QN/QN.BAT", "QN/QUINTREL.DAT", "QN/CONFIG.QN"}) {
        kept[name] = installed.at(name);
    }
    EXPECT_EQ(read_tree(d.c), kept);
    EXPECT_EQ(kept.at("AUTOEXEC.BAT"), installed_autoexec);

    // Run again, it finds the same and changes nothing.
    support::run_result again = uninstall(d, {"--from-log", "install.log", "--target", "C:\\QN"});
    // The target named here is the same as the log's, which must be accepted and change nothing
    // about the result. The hostile case another_target is the opposite.
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(again.out, r.out);
    EXPECT_EQ(read_tree(d.c), kept);
}

// As hostile_case, but without a decoy line: most edits bend a step that is already in the log, so
// that the rest of it stays true.
struct hostile_log_case {
    const char* name;
    std::string (*edit)(const std::string& log);
};

// clang-format off
const hostile_log_case hostile_logs[] = {
    {"a_file_outside_the_target", [](const std::string& l) {
        return replace_first(l, "to=C:\\QN\\NOTES", "to=C:\\DECOY.TXT"); }},
    {"a_way_up_with_dot_dot", [](const std::string& l) {
        return replace_first(l, "to=C:\\QN\\NOTES", "to=C:\\QN\\..\\DECOY.TXT"); }},
    {"a_device_name", [](const std::string& l) {
        return replace_first(l, "to=C:\\QN\\NOTES", "to=C:\\QN\\CON"); }},
    {"a_member_with_a_way_up", [](const std::string& l) {
        // The name of a member is joined to the target folder, so ..\DECOY.TXT would lead from
        // C:\QN to C:\DECOY.TXT. Names inside a step need the same check as whole paths.
        return replace_first(l, "member=QNE.EXE", "member=..\\DECOY.TXT"); }},
    {"an_autoexec_elsewhere", [](const std::string& l) {
        return replace_first(l, "file=C:\\AUTOEXEC.BAT", "file=C:\\DECOY.TXT"); }},
    {"a_huge_log", [](const std::string& l) {
        // The added line is well-formed, with a time, a stage and a quoted-free text, so its
        // length is the one thing wrong with it.
        return l + "t=99.000 stage=note text=" + std::string(1100000, 'x') + "\n"; }},
    {"a_dry_run", [](const std::string& l) {
        // A dry run's log lists steps that were not carried out, so it proves nothing about what
        // is on the drive.
        return replace_first(l, "stage=start", "stage=start dry-run=yes"); }},
    {"no_log_at_all", [](const std::string&) {
        // A line in the style of a record, with the decoy's true size of 22 bytes, but no log line
        // at all.
        return std::string("file C:\\DECOY.TXT 22\n"); }},
    {"a_broken_quote", [](const std::string& l) {
        // Drops the closing quote after dos, so that the old path's value has no end of its own
        // and runs into the next field.
        return replace_first(l, "dos\" new-path", "dos new-path"); }},
    {"another_target", [](const std::string& l) {
        // The log then speaks of C:\ELSE while the test passes --target C:\QN; the two must agree.
        return replace_first(l, "target=C:\\QN outcome=accepted", "target=C:\\ELSE outcome=accepted"); }},
};
// clang-format on

void PrintTo(const hostile_log_case& h, std::ostream* os)
{
    *os << h.name;
}

class hostile_log : public ::testing::TestWithParam<hostile_log_case> {};

// The log is given with the target it was made for, so in all cases but another_target the option
// itself is no reason to refuse.
TEST_P(hostile_log, is_refused_and_nothing_followed)
{
    drives d = installed_with_a_log();
    support::write_file(d.c + "/DECOY.TXT", "a file of the user's\r\n");
    const std::string log = d.work + "/install.log";
    support::write_file(log, GetParam().edit(support::read_file(log)));
    const full_tree before = read_full_tree(d.c);

    support::run_result r = uninstall(d, {"--from-log", "install.log", "--target", "C:\\QN"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    // rfind with position 0 can match at the very start alone, so this tests how the message
    // begins without searching the rest.
    EXPECT_EQ(r.err.rfind("qninst: --uninstall --from-log install.log: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(": refused\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    expect_same(before, read_full_tree(d.c), "C:/");
}

INSTANTIATE_TEST_SUITE_P(logs, hostile_log, ::testing::ValuesIn(hostile_logs),
                         [](const ::testing::TestParamInfo<hostile_log_case>& p) { return std::string(p.param.name); });

TEST(uninstall_from_log, goes_with_uninstall_only)
{
    drives d = fresh_drives();
    // The file x.log does not exist, and the message does not mention that: the combination of
    // options is refused first.
    support::run_result r = support::run_program({QNINST_BINARY, "--headless", "--from-log", "x.log"}, "", d.work);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "qninst: --from-log: goes with --uninstall\n");
}

}  // namespace

// ---- A dry run of an uninstall, and the screen before it. ----

namespace {

// The lines of a log without their times, and without the dry run's mark:
// the steps as they went.
std::vector<std::string> steps_of_log(const std::string& log)
{
    std::vector<std::string> steps;
    for (std::string line : support::lines_of(log)) {
        // Cuts through the first space: "t=99.000 stage=note" becomes "stage=note". In a line
        // without a space, find gives npos, and adding 1 wraps to 0, so the line is kept whole.
        line = line.substr(line.find(' ') + 1);
        line = replace_first(line, " dry-run=yes", "");
        steps.push_back(line);
    }
    return steps;
}

// The whole state of drive C: and of the installation's record.
struct drive_and_record {
    dry_run::snapshot c;
    // Kept apart from the drive because the record lies outside it; a snapshot of C: would not
    // show that a dry run had touched it.
    std::string record;
    bool operator==(const drive_and_record&) const = default;
};

drive_and_record state_of(const drives& d)
{
    const std::string record = record_file_of(d);
    // The text "(none)" stands for a missing record, so that a record removed by mistake differs
    // from one that is merely empty.
    return {dry_run::take(d.c, "C:\\"), support::file_exists(record) ? support::read_file(record) : "(none)"};
}

// Checks the plan of a dry run (standard output from its header on)
// against what the real uninstall then did: each file removed is gone, each
// one kept is as it was, AUTOEXEC.BAT holds its backup's bytes, each
// folder removed is gone, and nothing else changed.
void expect_plan_done(const std::string& plan, const dry_run::snapshot& before, const dry_run::snapshot& after,
                      int code)
{
    // Reads the plan in two parts: up to the exit line each line is a promise that is checked
    // against the two snapshots, and what follows is the diff of AUTOEXEC.BAT. At the end it goes
    // the other way, from the changes on the drive to the plan.
    std::istringstream in(plan);
    std::string line;
    std::getline(in, line);
    ASSERT_EQ(line, "Dry run: nothing on the drives was changed. The uninstall would:") << plan;
    std::set<std::string> named;
    std::string diff;
    bool exit_seen = false;
    while (std::getline(in, line)) {
        if (exit_seen) {
            // Once the exit line has been seen, nothing is read as a plan line any more, so a diff
            // line can begin with any word.
            diff += line + "\n";
            continue;
        }
        std::istringstream words(line);
        std::string verb, path;
        words >> verb >> path;
        if (verb == "exit") {
            EXPECT_EQ(line, "exit with code " + std::to_string(code));
            exit_seen = true;
        } else if (verb == "remove" && path == "directory") {
            // In "remove directory C:\QN" the second word is not the path, so the next one is read
            // over it. This branch must come before the plain remove, which would look for a file
            // called "directory".
            words >> path;
            EXPECT_TRUE(before.count(path) == 1 && S_ISDIR(before.at(path).mode)) << line;
            EXPECT_EQ(after.count(path), 0u) << line << ": the real uninstall kept it";
        } else if (verb == "remove") {
            EXPECT_EQ(before.count(path), 1u) << line;
            EXPECT_EQ(after.count(path), 0u) << line << ": the real uninstall kept it";
        } else if (verb == "keep") {
            // Takes off the colon before the reason. The search starts at 2 to pass the drive's
            // own colon at 1: in "C:\QN:" it finds the one at 5 and leaves "C:\QN".
            path = path.substr(0, path.find(':', 2));
            ASSERT_EQ(before.count(path), 1u) << line;
            ASSERT_EQ(after.count(path), 1u) << line << ": the real uninstall removed it";
            // A folder kept has lost the files that went from it.
            if (S_ISDIR(before.at(path).mode)) {
                EXPECT_TRUE(S_ISDIR(after.at(path).mode)) << line;
            } else {
                EXPECT_EQ(after.at(path), before.at(path)) << line;
            }
        } else if (verb == "restore") {
            // The word "from" is read just to get past it. The backup's bytes are taken from the
            // snapshot before, because the real uninstall has removed the backup by now.
            std::string from, backup;
            words >> from >> backup;
            ASSERT_EQ(after.count(path), 1u) << line;
            ASSERT_EQ(before.count(backup), 1u) << line;
            EXPECT_EQ(after.at(path).bytes, before.at(backup).bytes) << line;
        } else {
            ADD_FAILURE() << "a line the plan does not make: " << line;
        }
        // The path as the branches left it, without "directory" or a colon, so that it matches the
        // snapshots' keys in the last loop.
        named.insert(path);
    }
    EXPECT_TRUE(exit_seen) << plan;
    // The diff makes of the AUTOEXEC.BAT before the one the real run left.
    if (after.count("C:\\AUTOEXEC.BAT") != 0 && before.count("C:\\AUTOEXEC.BAT") != 0) {
        const std::string& was = before.at("C:\\AUTOEXEC.BAT").bytes;
        EXPECT_EQ(dry_run::patched(was, diff), after.at("C:\\AUTOEXEC.BAT").bytes) << diff;
    }
    // The reverse check: whatever is gone, and any file that differs, must have been named by the
    // plan. A folder that is still there is passed over, since removing files from it changes it
    // without a line of its own.
    for (const auto& [key, was] : before) {
        const auto now = after.find(key);
        if (now == after.end() || (!S_ISDIR(was.mode) && !(now->second == was))) {
            EXPECT_EQ(named.count(key), 1u) << key << ": the real uninstall changed it, the plan does not say";
        }
    }
}

struct planned_case {
    const char* name;
    void (*change)(const drives& d);  // what the user did after the installation
    int code;
    // Each must appear as a whole line, but their order and the lines between them are not
    // checked; expect_plan_done covers the rest.
    std::vector<std::string> plan;  // the plan's lines up to the exit line, in part
};

void change_config(const drives& d)
{
    support::write_file(d.c + "/QN/CONFIG.QN", support::read_file(d.c + "/QN/CONFIG.QN") + "x");
}

void change_autoexec(const drives& d)
{
    support::write_file(d.c + "/AUTOEXEC.BAT", support::read_file(d.c + "/AUTOEXEC.BAT") + "SET MINE=1\r\n");
}

// clang-format off
const planned_case planned_cases[] = {
    {"plain", [](const drives&) {}, 0,
     {"remove C:\\QN\\CONFIG.QN", "restore C:\\AUTOEXEC.BAT from C:\\AUTOEXEC.QN", "remove C:\\AUTOEXEC.QN",
      "remove directory C:\\QN"}},
    {"a_changed_config_qn", change_config, 1,
     {"keep C:\\QN\\CONFIG.QN: changed since the installation", "restore C:\\AUTOEXEC.BAT from C:\\AUTOEXEC.QN",
      "remove C:\\AUTOEXEC.QN"}},
    {"a_file_of_the_users_in_the_target", [](const drives& d) { support::write_file(d.c + "/QN/MINE.TXT", "mine"); },
     1, {"remove C:\\QN\\CONFIG.QN", "keep C:\\QN: not empty"}},
    {"a_changed_autoexec_bat", change_autoexec, 1,
     {"remove C:\\QN\\CONFIG.QN", "keep C:\\AUTOEXEC.BAT: changed since the installation",
      "remove directory C:\\QN"}},
};
// clang-format on

void PrintTo(const planned_case& p, std::ostream* os)
{
    *os << p.name;
}

class dry_uninstall : public ::testing::TestWithParam<planned_case> {};

// The dry run, headless and through the screen (Enter on it), changes
// nothing on the drive nor the record, takes the steps the real uninstall
// then takes (the same log lines, the same standard output before its
// plan), and its plan is what the real uninstall did, exit code included.
TEST_P(dry_uninstall, plans_what_the_real_uninstall_does)
{
    const planned_case& p = GetParam();
    drives d = installed_with_autoexec();
    p.change(d);
    // Taken after the user's change. All three runs use these same drives, and the real one has to
    // come last: the dry runs leave the installation there for it, as the two comparisons confirm.
    const drive_and_record before = state_of(d);

    support::run_result dry = uninstall(d, {"--dry-run", "--log", "dry.log"});
    EXPECT_EQ(state_of(d), before) << "the dry run changed the drive or the record";
    support::run_result screen = uninstall(d, {"--dry-run", "--keys", "{Enter}", "--log", "screen.log"});
    EXPECT_EQ(state_of(d), before) << "the dry run through the screen changed the drive or the record";
    EXPECT_EQ(screen.code, dry.code);
    EXPECT_EQ(screen.out, dry.out);
    EXPECT_EQ(screen.err, dry.err);

    support::run_result real = uninstall(d, {"--log", "real.log"});
    EXPECT_EQ(real.code, p.code) << real.out << real.err;
    EXPECT_EQ(dry.code, real.code);
    EXPECT_EQ(dry.err, real.err);
    // A dry run prints what the real uninstall prints and then its plan. Cutting at this header
    // gives the part to compare with the real output and the part to hand to expect_plan_done.
    const std::size_t plan_at = dry.out.find("Dry run: ");
    ASSERT_NE(plan_at, std::string::npos) << dry.out;
    EXPECT_EQ(dry.out.substr(0, plan_at), real.out) << "the dry run says what the real one says";
    const std::string plan = dry.out.substr(plan_at);
    for (const std::string& line : p.plan) {
        // The line breaks on both sides demand a whole line, so "remove C:\QN" could not match
        // inside a longer path. The header comes first, so a break precedes every line of the
        // plan.
        EXPECT_NE(plan.find("\n" + line + "\n"), std::string::npos) << line << "\n" << plan;
    }
    expect_plan_done(plan, before.c, dry_run::take(d.c, "C:\\"), real.code);

    const std::string dry_log = support::read_file(d.work + "/dry.log");
    EXPECT_NE(dry_log.find(" stage=uninstall dry-run=yes "), std::string::npos) << dry_log;
    // Without times and the dry-run mark the logs must be equal line for line, which shows that
    // the dry run goes through the same steps in the same order.
    EXPECT_EQ(steps_of_log(dry_log), steps_of_log(support::read_file(d.work + "/real.log")));
    EXPECT_EQ(steps_of_log(support::read_file(d.work + "/screen.log")), steps_of_log(dry_log));
}

INSTANTIATE_TEST_SUITE_P(demo, dry_uninstall, ::testing::ValuesIn(planned_cases),
                         [](const ::testing::TestParamInfo<planned_case>& p) { return std::string(p.param.name); });

// The screen's answers: its buttons clicked, their keys, Enter and Esc;
// other keys change nothing. Ok takes the installation back as the
// headless uninstall does, Cancel leaves everything and ends with 0.
struct answer_case {
    const char* name;
    const char* script;
    // When true, code and out of the row are not read: the expected result comes from a headless
    // uninstall of an equal installation.
    bool ok;
    int code;         // when not ok
    const char* out;  // when not ok
};

const char* const cancelled = "C:\\QN: uninstall cancelled, nothing was changed\n";

// clang-format off
const answer_case answer_cases[] = {
    {"enter", "key x\nkey {Enter}\n", true, 1, ""},
    {"its_key_o", "key o\n", true, 1, ""},
    {"a_click_on_ok", "click 240 251\n", true, 1, ""},
    {"esc", "key {F9}\nkey {Esc}\n", false, 0, cancelled},
    {"its_key_c", "key c\n", false, 0, cancelled},
    {"a_click_on_cancel", "click 100 100\nclick 409 251\n", false, 0, cancelled},
    // The input used up before an answer: the headless run's code 3.
    {"no_answer", "key x\n", false, 3, ""},
};
// clang-format on

void PrintTo(const answer_case& a, std::ostream* os)
{
    *os << a.name;
}

class uninstall_screen : public ::testing::TestWithParam<answer_case> {};

// The changed CONFIG.QN makes a completed uninstall end with 1, so the three outcomes can be told
// apart by code: 1 for Ok, 0 for Cancel, 3 for input that ran out.
TEST_P(uninstall_screen, does_what_it_is_told)
{
    const answer_case& a = GetParam();
    drives d = installed_with_autoexec();
    change_config(d);
    const drive_and_record before = state_of(d);
    support::write_file(d.work + "/answer.script", a.script);

    support::run_result r = uninstall(d, {"--script", "answer.script", "--log", "screen.log"});
    const std::string log = support::read_file(d.work + "/screen.log");
    if (!a.ok) {
        EXPECT_EQ(r.code, a.code) << r.err;
        EXPECT_EQ(r.out, a.out);
        EXPECT_EQ(state_of(d), before);
        // Cancel is a regular end, so it leaves standard error empty and a line in the log, the
        // second one. When the input runs out, standard error is left open here and just the code,
        // the output and the unchanged state are checked.
        if (a.code == 0) {
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(steps_of_log(log)[1], "stage=uninstall action=cancel file=C:\\QN") << log;
        }
        return;
    }
    // The same installation again, taken back headless: the same lines.
    drives other = installed_with_autoexec();
    // The same change as on the first drives, or the two runs would keep different files. Their
    // output can be compared directly because it names DOS paths and not the temporary folders.
    change_config(other);
    support::run_result headless = uninstall(other, {"--log", "headless.log"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.code, headless.code);
    EXPECT_EQ(r.out, headless.out);
    EXPECT_EQ(r.err, headless.err);
    EXPECT_EQ(steps_of_log(log), steps_of_log(support::read_file(other.work + "/headless.log")));
    EXPECT_EQ(read_tree(d.c), read_tree(other.c));
    // CONFIG.QN is compared with itself here, so this line is about which entries are left and
    // about the restored AUTOEXEC.BAT; its content is covered by the comparison with the other
    // drives.
    EXPECT_EQ(read_tree(d.c), (tree{{"QN/", ""},
                                    {"QN/CONFIG.QN", support::read_file(d.c + "/QN/CONFIG.QN")},
                                    {"AUTOEXEC.BAT", old_autoexec}}));
}

INSTANTIATE_TEST_SUITE_P(keys_and_clicks, uninstall_screen, ::testing::ValuesIn(answer_cases),
                         [](const ::testing::TestParamInfo<answer_case>& p) { return std::string(p.param.name); });

// What the screen lists: what is kept first, then what is restored, then
// what is removed, verbs in black and what they act on in blue; a list
// longer than the screen ends in the count of the rest.
TEST(uninstall_screen, lists_what_is_kept_restored_and_removed)
{
    drives d = installed_with_autoexec();
    change_config(d);
    // The picture has to be taken before the answer, while the screen is up. Esc then cancels,
    // which is why the run ends with 0 and the installation stays.
    support::write_file(d.work + "/look.script", "shot look.png\nkey {Esc}\n");
    support::run_result r = uninstall(d, {"--script", "look.script"});
    ASSERT_EQ(r.code, 0) << r.err;
    const screen_image shot = read_shot(d.work + "/look.png");
    constexpr int grey = 7, black = 0, blue = 1, red = 4;
    // Position, text, colour and background. Characters are 8 pixels wide: the title's 34 take
    // 272, so starting at 184 centres it on 320. List rows are 10 apart, so 206 is the twelfth,
    // and it holds the count of the rest; that count changes with the number of files installed.
    // The red letters are the keys o and c of answer_cases.
    EXPECT_TRUE(shows_texts(shot, {
                                      {184, 62, "Uninstall Quintrel 3.01 from C:\\QN", red, grey},
                                      {50, 96, "Keep", black, grey},
                                      {114, 96, "C:\\QN\\CONFIG.QN (changed since the installation)", blue, grey},
                                      {50, 106, "Restore", black, grey},
                                      {114, 106, "C:\\AUTOEXEC.BAT from C:\\AUTOEXEC.QN", blue, grey},
                                      {50, 116, "Remove", black, grey},
                                      {114, 116, "C:\\QN\\NOTES", blue, grey},
                                      {50, 206, "and 5 more", black, grey},
                                      {232, 248, "O", red, grey},
                                      {240, 248, "k", black, grey},
                                      {386, 248, "C", red, grey},
                                      {394, 248, "ancel", black, grey},
                                  }));
    EXPECT_TRUE(bevel_is(shot, 80, 220, 560, 284, false));
    // The clicks in answer_cases aim at the middle of these two buttons: (205 + 275) / 2 = 240 and
    // (374 + 444) / 2 = 409 across, (240 + 262) / 2 = 251 down. Moving a button means changing
    // both places.
    EXPECT_TRUE(bevel_is(shot, 205, 240, 275, 262, true));
    EXPECT_TRUE(bevel_is(shot, 374, 240, 444, 262, true));
}

}  // namespace
