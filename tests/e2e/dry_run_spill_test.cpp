// A dry run whose file data crosses the overlay's memory bound: what goes
// beyond lands in a private temporary folder and comes back exact (the
// plan is the in-memory run's and the real run's), the folder is gone when
// the run ends, whatever the end, and a spill that cannot be made fails
// the dry run with the host's reason, never a plan.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>

#include "platform/host/dos/overlay_spill.h"
#include "platform/host/dos/temporary_files.h"
#include "testing/dry_run_check.h"
#include "testing/e2e_fixture.h"

namespace {

namespace fs = std::filesystem;

struct drives {
    std::string a, c, tmp, work;
};

drives fresh_drives()
{
    drives d{support::make_temp_dir("spill-a"), support::make_temp_dir("spill-c"), support::make_temp_dir("spill-tmp"),
             support::make_temp_dir("spill-run")};
    copy_tree(DEMO_DIR, d.a);
    return d;
}

void user_autoexec(const drives& d)
{
    support::write_file(d.c + "/AUTOEXEC.BAT", dos_text("@ECHO OFF\npath c:\\dos\n\nSET TEMP=C:\\TEMP\n"));
}

void damaged_packed_file(const drives& d)
{
    const std::string bytes = demo_file("QNE.EX_");
    support::write_file(d.a + "/QNE.EX_", bytes.substr(0, bytes.size() * 2 / 3));
}

void nothing_more(const drives&) {}

std::vector<std::string> install_args(const drives& d, const std::vector<std::string>& answers, const char* free_kb);

// Installed before: the dry run replaces every file with the same content.
void installed_before(const drives& d)
{
    user_autoexec(d);
    EXPECT_EQ(support::run_program(install_args(d, {"--autoexec", "yes"}, nullptr), "", d.work).code, 0);
}

struct crossing {
    const char* name;
    void (*arrange)(const drives&);
    std::vector<std::string> answers;
    const char* free_kb;  // nullptr: unlimited
    int code;
};

// clang-format off
const crossing crossings[] = {
    {"autoexec_edited", user_autoexec, {"--autoexec", "yes"}, nullptr, 0},
    {"drive_full_during_extraction", nothing_more, {"--autoexec", "no"}, "419", 1},
    {"damaged_packed_file", damaged_packed_file, {"--autoexec", "yes"}, nullptr, 1},
    {"over_the_same_installation", installed_before, {"--autoexec", "yes"}, nullptr, 0},
};
// clang-format on

void PrintTo(const crossing& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<std::string> install_args(const drives& d, const std::vector<std::string>& answers, const char* free_kb)
{
    const std::string drive_c = "C=" + d.c + (free_kb != nullptr ? std::string(",free=") + free_kb : "");
    std::vector<std::string> args = {QNINST_BINARY, "--headless", "--mount", "A=" + d.a, "--mount", drive_c};
    args.insert(args.end(), answers.begin(), answers.end());
    return args;
}

// The dry run of args, with TMPDIR and the memory bound ("" leaves it).
support::run_result dry_run_of(const drives& d, std::vector<std::string> args, const std::string& tmpdir,
                               const std::string& bound)
{
    std::vector<std::string> command = {"/usr/bin/env", "-u", "QNINST_DRY_RUN_MEMORY", "TMPDIR=" + tmpdir};
    if (!bound.empty()) {
        command.push_back("QNINST_DRY_RUN_MEMORY=" + bound);
    }
    command.insert(command.end(), args.begin(), args.end());
    command.emplace_back("--dry-run");
    return support::run_program(command, "", d.work);
}

// The plan: standard output from its header on, "" when there is none.
std::string plan_of(const std::string& out)
{
    const std::size_t at = out.find("Dry run: nothing on the drives was changed.");
    return at == std::string::npos ? "" : out.substr(at);
}

// A plan with the dates of files dated as they were written (within the
// runs, from started to ended) made alike: each run gives them its own.
std::string masked(const std::string& plan, std::time_t started, std::time_t ended)
{
    const std::string earliest = dry_run::dos_date((started - 2) * 1000000000LL);
    const std::string latest = dry_run::dos_date((ended + 2) * 1000000000LL);
    static const std::regex date("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    std::string result;
    std::size_t from = 0;
    for (std::sregex_iterator it(plan.begin(), plan.end(), date), end; it != end; ++it) {
        const std::string found = it->str();
        result += plan.substr(from, static_cast<std::size_t>(it->position()) - from);
        result += found >= earliest && found <= latest ? "(during the runs)" : found;
        from = static_cast<std::size_t>(it->position()) + found.size();
    }
    return result + plan.substr(from);
}

// The spill folders in a temporary folder.
std::vector<std::string> spill_folders(const std::string& tmp)
{
    std::vector<std::string> found;
    for (const std::string& name : support::list_dir(tmp)) {
        if (name.rfind("qninst-dry-", 0) == 0) {
            found.push_back(name);
        }
    }
    return found;
}

dry_run::snapshot drives_now(const drives& d)
{
    return dry_run::take(d.c, "C:\\", dry_run::take(d.a, "A:\\"));
}

class spill : public ::testing::TestWithParam<crossing> {};

// Lowered bounds: none at all, one that the first files fit under and one
// crossed half-way; a spilled run plans what the in-memory run plans, and
// the real run then does it. TMPDIR a file proves which runs spill: the
// in-memory one never looks at it, the lowered ones fail on it.
TEST_P(spill, plan_across_the_bound_is_the_in_memory_plan_and_the_real_runs)
{
    const crossing& c = GetParam();
    drives d = fresh_drives();
    c.arrange(d);
    const std::string not_a_folder = d.work + "/not-a-folder";
    support::write_file(not_a_folder, "x");
    const std::vector<std::string> args = install_args(d, c.answers, c.free_kb);
    const dry_run::snapshot before = drives_now(d);
    const std::time_t started = std::time(nullptr);

    const support::run_result in_memory = dry_run_of(d, args, not_a_folder, "");
    ASSERT_EQ(in_memory.code, c.code) << in_memory.err;
    ASSERT_NE(plan_of(in_memory.out), "") << in_memory.out;
    std::string spilled_plan;
    for (const char* bound : {"0", "20000", "150000"}) {
        SCOPED_TRACE(std::string("bound ") + bound);
        const support::run_result spilled = dry_run_of(d, args, d.tmp, bound);
        EXPECT_EQ(spilled.code, c.code) << spilled.err;
        EXPECT_EQ(spilled.err, in_memory.err);
        EXPECT_EQ(masked(spilled.out, started, std::time(nullptr)), masked(in_memory.out, started, std::time(nullptr)));
        EXPECT_EQ(spill_folders(d.tmp), std::vector<std::string>{});
        dry_run::expect_unchanged(before, drives_now(d));
        const support::run_result refused = dry_run_of(d, args, not_a_folder, bound);
        EXPECT_EQ(refused.code, 2) << refused.err;
        EXPECT_NE(refused.err.find("Not a directory"), std::string::npos) << refused.err;
        spilled_plan = plan_of(spilled.out);
    }

    const support::run_result real = support::run_program(args, "", d.work);
    EXPECT_EQ(real.code, c.code) << real.err;
    dry_run::expect_plan_kept(spilled_plan, before, drives_now(d), real.code, started, std::time(nullptr));
}

INSTANTIATE_TEST_SUITE_P(demo, spill, ::testing::ValuesIn(crossings),
                         [](const ::testing::TestParamInfo<crossing>& p) { return std::string(p.param.name); });

struct unwritable {
    const char* name;
    std::string (*tmpdir)(const drives&);  // what TMPDIR names
    bool file_size_limit;                  // the run may write no more than 512 bytes to a file
    const char* reason;
};

// clang-format off
const unwritable unwritables[] = {
    {"a_regular_file", [](const drives& d) { support::write_file(d.work + "/file", "x"); return d.work + "/file"; }, false, "/file: Not a directory"},
    {"no_such_folder", [](const drives& d) { return d.tmp + "/gone"; }, false, "/gone: No such file or directory"},
    {"inside_drive_c", [](const drives& d) { fs::create_directory(d.c + "/TEMP"); return d.c + "/TEMP"; }, false, "/TEMP is inside drive C:; set TMPDIR to a folder outside"},
    {"a_full_disk", [](const drives& d) { return d.tmp; }, true, ": File too large"},
};
// clang-format on

// A spill that cannot be made or written: exit 2 with the host's reason,
// no plan, nothing on the drives changed, no folder left behind.
TEST(spill, that_fails_ends_the_dry_run_with_its_reason)
{
    for (const unwritable& u : unwritables) {
        SCOPED_TRACE(u.name);
        drives d = fresh_drives();
        const std::string tmpdir = u.tmpdir(d);
        const dry_run::snapshot before = drives_now(d);
        std::vector<std::string> args = install_args(d, {"--autoexec", "yes"}, nullptr);
        if (u.file_size_limit) {
            // An ignored SIGXFSZ stays ignored through exec: the write
            // past the limit fails with EFBIG, as one on a full disk fails.
            args.insert(args.begin(), {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\""});
        }
        const support::run_result r = dry_run_of(d, args, tmpdir, "0");
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("qninst: --dry-run: what the run wrote could not be kept beyond the memory the dry run "
                             "holds ("),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(std::string(u.reason) + "); no plan\n"), std::string::npos) << r.err;
        EXPECT_EQ(plan_of(r.out), "") << r.out;
        dry_run::expect_unchanged(before, drives_now(d));
        EXPECT_EQ(spill_folders(d.tmp), std::vector<std::string>{});
    }
}

// The folder of a run killed outright goes with the next run that spills
// beside it, once its owner is provably gone; a live owner's folder and a
// user's folder of a like name stay.
TEST(spill, folder_left_by_a_killed_run_is_removed_later)
{
    drives d = fresh_drives();
    unsigned long long start = 0;
    unsigned long long pid_namespace = 0;
    std::string boot;
    if (!host::temporary_files::own_identity(&start, &pid_namespace, &boot)) {
        GTEST_SKIP() << "/proc does not tell this process's identity";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string gone = host::dos_state::spill_folder_start(child, 1, start, pid_namespace, boot) + "aB3xYz";
    const std::string alive = host::dos_state::spill_folder_start(::getpid(), 1, start, pid_namespace, boot) + "Qw9kLm";
    const std::string users = "qninst-dry-notes";
    for (const std::string& name : {gone, alive, users}) {
        ASSERT_EQ(::mkdir((d.tmp + "/" + name).c_str(), 0700), 0) << name;
        support::write_file(d.tmp + "/" + name + "/spill-3", "left");
    }

    const support::run_result r = dry_run_of(d, install_args(d, {"--autoexec", "no"}, nullptr), d.tmp, "0");
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> kept = {alive, users};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(spill_folders(d.tmp), kept);
    EXPECT_EQ(support::read_file(d.tmp + "/" + alive + "/spill-3"), "left");
}

}  // namespace
