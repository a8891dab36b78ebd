// The install log of whole runs: every action of the demo installation
// in order, each line readable as key=value fields, the same lines whether
// the run was answered up front or typed, and the way a failed run ends.
#include <utime.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "testing/e2e_fixture.h"

namespace {

using fields = std::vector<std::pair<std::string, std::string>>;

// One log line split the way the log is documented: blanks between
// fields, a quoted value ends at a single quote, a doubled one is a quote.
fields parse_line(const std::string& line)
{
    fields result;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t equals = line.find('=', at);
        if (equals == std::string::npos) {
            ADD_FAILURE() << "no key=value at " << at << ": " << line;
            break;
        }
        std::string key = line.substr(at, equals - at);
        std::string value;
        at = equals + 1;
        if (at < line.size() && line[at] == '"') {
            for (++at; at < line.size(); ++at) {
                if (line[at] == '"' && at + 1 < line.size() && line[at + 1] == '"') {
                    value += '"';
                    ++at;
                } else if (line[at] == '"') {
                    break;
                } else {
                    value += line[at];
                }
            }
            ++at;
        } else {
            const std::size_t blank = line.find(' ', at);
            value = line.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
            at = blank == std::string::npos ? line.size() : blank;
        }
        if (at < line.size() && line[at] != ' ') {
            ADD_FAILURE() << "no blank after " << key << ": " << line;
        }
        ++at;
        result.emplace_back(key, value);
    }
    return result;
}

std::string field(const fields& f, const std::string& key)
{
    for (const auto& [k, v] : f) {
        if (k == key) {
            return v;
        }
    }
    return "(none)";
}

std::vector<fields> parse_log(const std::string& text)
{
    std::vector<fields> lines;
    std::istringstream in(text);
    std::string line;
    double last_time = 0;
    while (std::getline(in, line)) {
        fields f = parse_line(line);
        EXPECT_FALSE(f.empty());
        if (f.empty()) {
            continue;
        }
        EXPECT_EQ(f[0].first, "t") << line;
        EXPECT_EQ(f.size() > 1 ? f[1].first : "", "stage") << line;
        const double time = std::stod(f[0].second);
        EXPECT_GE(time, last_time) << line;
        last_time = time;
        lines.push_back(f);
    }
    return lines;
}

// The lines of one stage, without their times.
std::vector<fields> stage_lines(const std::vector<fields>& log, const std::string& stage)
{
    std::vector<fields> result;
    for (const fields& f : log) {
        if (field(f, "stage") == stage) {
            result.emplace_back(f.begin() + 1, f.end());
        }
    }
    return result;
}

struct logged_run {
    support::run_result result;
    std::vector<fields> log;
};

struct log_machine {
    std::string a = support::make_temp_dir("log-a");
    std::string c = support::make_temp_dir("log-c");
    std::string work = support::make_temp_dir("log-run");

    logged_run run(const std::vector<std::string>& options) const
    {
        std::vector<std::string> args = {QNINST_BINARY, "--headless", "--mount", "A=" + a,
                                         "--mount",     "C=" + c,     "--log",   "run.log"};
        args.insert(args.end(), options.begin(), options.end());
        support::run_result r = support::run_program(args, "", work);
        return {r, parse_log(support::read_file(work + "/run.log"))};
    }
};

// A host file's time as DOS keeps it (local time, even seconds), the way
// the log writes it: "1993-06-01", "12:00:04".
std::pair<std::string, std::string> dos_stamp_of(const std::string& path)
{
    std::time_t when = mtime_of(path);
    std::tm local{};
    ::localtime_r(&when, &local);
    char date[32], time[48];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec / 2 * 2);
    return {date, time};
}

// The demo distribution in dir, every file stamped 1993-06-01 12:00:00 UTC,
// so that two machines made apart in time hold the same files.
void put_demo(const std::string& dir)
{
    copy_tree(DEMO_DIR, dir);
    const std::time_t demo_time = 738936000;
    struct utimbuf times {
        demo_time, demo_time
    };
    for (const std::string& name : support::list_dir(dir)) {
        ASSERT_EQ(::utime((dir + "/" + name).c_str(), &times), 0) << name;
    }
}

const std::string user_autoexec = dos_text("@ECHO OFF\npath c:\\dos\n");

TEST(install_log, lists_every_action_of_the_demo_installation)
{
    log_machine m;
    copy_tree(DEMO_DIR, m.a);
    // An odd second, which DOS cannot hold.
    const std::time_t notes_time = 738936005;
    struct utimbuf times {
        notes_time, notes_time
    };
    ASSERT_EQ(::utime((m.a + "/NOTES").c_str(), &times), 0);
    support::write_file(m.c + "/AUTOEXEC.BAT", user_autoexec);
    logged_run r = m.run({"--autoexec", "yes"});
    ASSERT_EQ(r.result.code, 0) << r.result.err;
    ASSERT_FALSE(r.log.empty());

    EXPECT_EQ(field(r.log.front(), "stage"), "start");
    std::vector<fields> copies = stage_lines(r.log, "copy");
    ASSERT_EQ(copies.size(), 11u);
    const char* const distribution[] = {"NOTES",   "QNINST.EXE", "QUINTREL.EX_", "QUINTREL.DO_",
                                        "QNE.EX_", "ORBITS.EX_", "VX.EX_",       "SEEKER.EX_",
                                        "FORMS._", "FORMS.DO_",  "CHANGES.NE_"};
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const std::string name = distribution[i];
        EXPECT_EQ(field(copies[i], "from"), "A:\\" + name);
        EXPECT_EQ(field(copies[i], "to"), "C:\\QN\\" + name);
        EXPECT_EQ(field(copies[i], "size"), std::to_string(demo_file(name).size())) << name;
        const auto [date, time] = dos_stamp_of(m.a + "/" + name);
        EXPECT_EQ(field(copies[i], "date"), date) << name;
        EXPECT_EQ(field(copies[i], "time"), time) << name;
        EXPECT_EQ(field(copies[i], "outcome"), "copied") << name;
    }

    std::vector<fields> extractions = stage_lines(r.log, "extract");
    ASSERT_EQ(extractions.size(), 9u);
    for (std::size_t i = 0; i < extractions.size(); ++i) {
        const std::string packed = packed_names[i];
        const member& expected = demo_members().at(packed);
        EXPECT_EQ(field(extractions[i], "file"), "C:\\QN\\" + packed);
        EXPECT_EQ(field(extractions[i], "member"), expected.name);
        EXPECT_EQ(field(extractions[i], "unpacked"), std::to_string(expected.bytes.size())) << packed;
        EXPECT_EQ(field(extractions[i], "crc").size(), 4u) << packed;
        EXPECT_EQ(field(extractions[i], "outcome"), "extracted") << packed;
        EXPECT_EQ(field(extractions[i], "packed-file"), "deleted") << packed;
    }

    std::vector<fields> autoexec = stage_lines(r.log, "autoexec");
    ASSERT_EQ(autoexec.size(), 2u);
    EXPECT_EQ(field(autoexec[0], "answer"), "yes");
    EXPECT_EQ(field(autoexec[0], "boot-drive"), "C");
    EXPECT_EQ(autoexec[1], (fields{{"stage", "autoexec"},
                                   {"action", "edit"},
                                   {"file", "C:\\AUTOEXEC.BAT"},
                                   {"old-path", "path c:\\dos"},
                                   {"new-path", "PATH C:\\QN;C:\\DOS"},
                                   {"qn-line", "added"},
                                   {"backup", "C:\\AUTOEXEC.QN"},
                                   {"outcome", "edited"}}));

    std::vector<fields> products = stage_lines(r.log, "product");
    ASSERT_EQ(products.size(), 3u);
    const char* const product_names[] = {"QN.BAT", "QUINTREL.DAT", "CONFIG.QN"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(field(products[i], "file"), std::string("C:\\QN\\") + product_names[i]);
        EXPECT_EQ(field(products[i], "outcome"), "written");
    }
    // The edited AUTOEXEC.BAT takes effect at the next boot.
    EXPECT_EQ(r.log.back(),
              (fields{r.log.back()[0], {"stage", "exit"}, {"result", "done"}, {"code", "0"}, {"reboot", "needed"}}));
}

// The screens report their actions whatever gave the answers: a typed run
// logs the same lines, but for their times.
TEST(install_log, a_typed_run_logs_the_same_actions_as_an_answered_one)
{
    std::vector<fields> logs[2];
    for (int typed = 0; typed < 2; ++typed) {
        log_machine m;
        put_demo(m.a);
        support::write_file(m.c + "/AUTOEXEC.BAT", user_autoexec);
        support::write_file(m.work + "/input.script",
                            "key i\nwait 500\nkey {Enter}\nwait 14000\nkey y\nwait 500\nkey {Enter}\nwait 500\n");
        logged_run r = typed != 0 ? m.run({"--script", "input.script"}) : m.run({"--autoexec", "yes"});
        EXPECT_EQ(r.result.code, 0) << r.result.err;
        for (fields& f : r.log) {
            f.erase(f.begin());
        }
        logs[typed] = r.log;
    }
    EXPECT_EQ(logs[1], logs[0]);
}

// What became of AUTOEXEC.BAT decides whether the last line asks for a
// boot: a new or edited file does, one left alone does not. A new or
// edited file's line names the PATH line it now has. A file that
// cannot be edited is logged as failed, while the run ends with 0, as after
// No: its notice asked for the same changes by hand, and the closing text
// names it.
TEST(install_log, the_last_line_says_whether_a_reboot_is_needed)
{
    struct reboot_case {
        const char* name;
        std::string autoexec;  // empty: none on C:
        const char* answer;
        const char* outcome;  // of the action line, "(none)" without one
        const char* new_path;
        const char* reboot;
    };
    const reboot_case cases[] = {
        {"edited", "PATH C:\\DOS\r\n", "yes", "edited", "PATH C:\\QN;C:\\DOS", "needed"},
        {"created", "", "yes", "created", "PATH C:\\QN", "needed"},
        {"declined", "PATH C:\\DOS\r\n", "no", "(none)", "(none)", "(none)"},
        {"not editable", std::string("PATH C:\\DOS\0X\r\n", 15), "yes", "failed", "(none)", "(none)"},
    };
    for (const reboot_case& c : cases) {
        log_machine m;
        copy_tree(DEMO_DIR, m.a);
        if (!c.autoexec.empty()) {
            support::write_file(m.c + "/AUTOEXEC.BAT", c.autoexec);
        }
        logged_run r = m.run({"--autoexec", c.answer});
        EXPECT_EQ(r.result.code, 0) << c.name << ": " << r.result.err;
        std::vector<fields> autoexec = stage_lines(r.log, "autoexec");
        EXPECT_EQ(autoexec.size() > 1 ? field(autoexec[1], "outcome") : "(none)", c.outcome) << c.name;
        EXPECT_EQ(autoexec.size() > 1 ? field(autoexec[1], "new-path") : "(none)", c.new_path) << c.name;
        ASSERT_FALSE(r.log.empty()) << c.name;
        EXPECT_EQ(field(r.log.back(), "result"), "done") << c.name;
        EXPECT_EQ(field(r.log.back(), "reboot"), c.reboot) << c.name;
        const bool failed = std::strcmp(c.outcome, "failed") == 0;
        EXPECT_EQ(r.result.out.find("AUTOEXEC.BAT could not be edited") != std::string::npos, failed) << c.name;
    }
}

TEST(install_log, a_source_without_notes_ends_with_the_failed_copy_and_code_1)
{
    log_machine m;
    logged_run r = m.run({"--autoexec", "no"});
    EXPECT_EQ(r.result.code, 1);
    EXPECT_EQ(r.result.err, "qninst: Unable to copy [NOTES]\n");
    std::vector<fields> copies = stage_lines(r.log, "copy");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(field(copies[0], "from"), "A:\\NOTES");
    EXPECT_EQ(field(copies[0], "outcome"), "no-source");
    EXPECT_EQ(stage_lines(r.log, "message"),
              (std::vector<fields>{{{"stage", "message"}, {"text", "Unable to copy [NOTES]"}}}));
    EXPECT_EQ(field(r.log.back(), "stage"), "exit");
    EXPECT_EQ(field(r.log.back(), "code"), "1");
}

TEST(install_log, a_damaged_packed_file_is_logged_kept_with_the_reason)
{
    log_machine m;
    copy_tree(DEMO_DIR, m.a);
    const std::string vx = demo_file("VX.EX_");
    support::write_file(m.a + "/VX.EX_", vx.substr(0, vx.size() / 2));
    logged_run r = m.run({"--autoexec", "no"});
    EXPECT_EQ(r.result.code, 1);
    std::vector<fields> extractions = stage_lines(r.log, "extract");
    ASSERT_EQ(extractions.size(), 9u);
    EXPECT_EQ(field(extractions[4], "file"), "C:\\QN\\VX.EX_");
    EXPECT_EQ(field(extractions[4], "outcome"), "failed");
    EXPECT_EQ(field(extractions[4], "reason"), "the file ends inside the compressed data");
    EXPECT_EQ(field(extractions[4], "packed-file"), "kept");
    EXPECT_EQ(field(extractions[5], "outcome"), "extracted") << "the pass goes on";
    EXPECT_EQ(field(r.log.back(), "result"), "failed");
}

// The check words of a packed file that still decodes: a wrong trailer
// word makes it damaged (failed and kept), both words 0 make it unverified
// (extracted, and the log says so).
TEST(install_log, check_words_decide_between_damaged_and_unverified)
{
    struct check_case {
        unsigned trailer;  // what the trailer word of VX.EX_ becomes
        int code;
        const char* outcome;
        const char* crc;  // "" for four hexadecimal digits
        const char* packed_file;
    };
    const check_case cases[] = {
        {0x0000, 0, "extracted", "unverified", "deleted"},
        {0x1234, 1, "failed", "", "kept"},
    };
    for (const check_case& k : cases) {
        SCOPED_TRACE(k.trailer);
        log_machine m;
        copy_tree(DEMO_DIR, m.a);
        std::string vx = demo_file("VX.EX_");
        const std::size_t trailer_at = 2 + (static_cast<unsigned char>(vx[0]) | static_cast<unsigned char>(vx[1]) << 8);
        vx[trailer_at] = static_cast<char>(k.trailer & 0xFF);
        vx[trailer_at + 1] = static_cast<char>(k.trailer >> 8);
        support::write_file(m.a + "/VX.EX_", vx);
        logged_run r = m.run({"--autoexec", "no"});
        EXPECT_EQ(r.result.code, k.code) << r.result.err;
        std::vector<fields> extractions = stage_lines(r.log, "extract");
        ASSERT_EQ(extractions.size(), 9u);
        EXPECT_EQ(field(extractions[4], "file"), "C:\\QN\\VX.EX_");
        EXPECT_EQ(field(extractions[4], "outcome"), k.outcome);
        if (*k.crc != '\0') {
            EXPECT_EQ(field(extractions[4], "crc"), k.crc);
        } else {
            EXPECT_EQ(field(extractions[4], "crc").size(), 4u);
            EXPECT_EQ(field(extractions[4], "reason"), "neither check word equals the CRC of the member (damaged)");
        }
        EXPECT_EQ(field(extractions[4], "packed-file"), k.packed_file);
        EXPECT_EQ(support::file_exists(m.c + "/QN/VX.EX_"), k.code != 0);
        EXPECT_EQ(support::file_exists(m.c + "/QN/VX.EXE"), k.code == 0);
    }
}

// Installing again: the product files of the user are kept, and the
// AUTOEXEC.BAT that has both changes already is left with its reason.
TEST(install_log, a_second_installation_logs_what_it_kept)
{
    log_machine m;
    copy_tree(DEMO_DIR, m.a);
    support::write_file(m.c + "/AUTOEXEC.BAT", user_autoexec);
    ASSERT_EQ(m.run({"--autoexec", "yes"}).result.code, 0);
    std::filesystem::remove(m.work + "/run.log");
    logged_run r = m.run({"--autoexec", "yes"});
    EXPECT_EQ(r.result.code, 0) << r.result.err;
    std::vector<fields> autoexec = stage_lines(r.log, "autoexec");
    ASSERT_EQ(autoexec.size(), 2u);
    EXPECT_EQ(field(autoexec[1], "action"), "keep");
    EXPECT_EQ(field(autoexec[1], "outcome"), "kept");
    EXPECT_NE(field(autoexec[1], "reason"), "(none)");
    std::vector<fields> products = stage_lines(r.log, "product");
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(field(products[0], "outcome"), "kept");
    EXPECT_EQ(field(products[1], "outcome"), "kept");
    EXPECT_EQ(field(products[2], "outcome"), "written");
}

TEST(install_log, a_dash_sends_it_to_standard_error)
{
    log_machine m;
    std::vector<std::string> args = {QNINST_BINARY, "--headless", "--mount", "A=" + m.a, "--mount",
                                     "C=" + m.c,    "--log",      "-",       "--keys",   "c"};
    support::run_result r = support::run_program(args, "", m.work);
    EXPECT_EQ(r.code, 0);
    std::vector<fields> log = parse_log(r.err);
    ASSERT_EQ(log.size(), 3u) << r.err;
    EXPECT_EQ(field(log[0], "stage"), "start");
    EXPECT_EQ(field(log[1], "stage"), "welcome");
    EXPECT_EQ(field(log[1], "action"), "cancel");
    EXPECT_EQ(field(log[2], "stage"), "exit");
    EXPECT_EQ(field(log[2], "code"), "0");
}

}  // namespace
