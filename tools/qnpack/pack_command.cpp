// qnpack pack: build packed files for a distribution.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "install/copy_file.h"
#include "pack/packed_writer.h"
#include "tools/qnpack/commands.h"
#include "tools/qnpack/pack_file.h"

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

const char usage_text[] =
    "Usage: qnpack pack [-1..-9] OUT_FILE IN_FILE [--name NAME]\n"
    "       qnpack pack [-1..-9] --dist DIR FILE...\n"
    "Pack one file into a packed file the installer extracts. A file already\n"
    "there as OUT_FILE is replaced only once the new one is complete.\n"
    "\n"
    "  -1 ... -9      compression level: -1 fastest, -9 smallest (default -6)\n"
    "  --name NAME    member name stored in the packed file (a bare DOS 8.3\n"
    "                 name; default: the input's base name in upper case)\n"
    "  --dist DIR     pack every FILE into DIR under the distribution's name:\n"
    "                 QNE.EXE becomes DIR/QNE.EX_, FORMS becomes DIR/FORMS._\n"
    "  --help         show this text\n"
    "\n"
    "Example: qnpack pack --dist dist build/QUINTREL.EXE build/FORMS\n"
    "Exit codes: 0 all packed, 1 a file failed, 2 bad usage.\n";

struct pack_request {
    int level = 6;
    std::string name;
    std::string dist_dir;
    std::vector<std::string> files;
};

int usage_error(const char* message, const char* what)
{
    std::fprintf(stderr, "qnpack: pack: %s%s\n", message, what);
    std::fprintf(stderr, "Try 'qnpack pack --help'.\n");
    return exit_usage;
}

bool is_level_option(const char* arg)
{
    return arg[0] == '-' && arg[1] >= '1' && arg[1] <= '9' && arg[2] == '\0';
}

// Packs one input under the given member name; reports failures on stderr.
bool pack_one(const std::string& out, const std::string& in, const std::string& member, int level)
{
    std::string error;
    if (!qnpack::pack_file(out, in, member, level, error)) {
        std::fprintf(stderr, "qnpack: pack: %s\n", error.c_str());
        return false;
    }
    return true;
}

// What to do about an input whose name is no DOS name: with --dist the
// packed file is named after the input, so only another name helps.
enum class name_hint { none, name_option, rename };

// The member name for an input: --name when given, else the base name.
// Returns "" when it is a valid name, else the line that says why not.
std::string member_name_problem(const std::string& in, const std::string& given, name_hint hint, std::string& member)
{
    member = given.empty() ? qnpack::default_member_name(in) : given;
    if (qnpack::is_valid_dos_name(member)) {
        return "";
    }
    constexpr const char* rename_hint =
        " (--dist names the packed file after the input: rename it, or pack it "
        "alone with qnpack pack OUT_FILE IN_FILE --name NAME)";
    const char* const hints[] = {"", " (use --name)", rename_hint};
    return "qnpack: pack: " + in + ": '" + member + "' is not a bare DOS 8.3 name" + hints[static_cast<int>(hint)] +
           "\n";
}

// Whether the installer copies and unpacks a packed file of this name.
bool in_distribution(const std::string& packed_name)
{
    for (const char* name : install_table) {
        if (packed_name == name) {
            return true;
        }
    }
    return false;
}

// A packed file the installer never looks at is packed all the same (a
// distribution may carry more), but said so: most often the input's name
// is mistyped.
void warn_outside_distribution(const std::string& in, const std::string& packed_name)
{
    std::string names;
    for (const char* name : install_table) {
        if (name[std::strlen(name) - 1] == '_') {
            names += (names.empty() ? "" : " ") + std::string(name);
        }
    }
    std::fprintf(stderr,
                 "qnpack: pack: %s: warning: the installer unpacks no %s (its packed files are %s); packed all the "
                 "same\n",
                 in.c_str(), packed_name.c_str(), names.c_str());
}

bool same_input(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return a == b || std::filesystem::equivalent(a, b, ec);
}

// An input whose packed name an earlier input already had: what really
// happened to that name.
void report_conflict(const std::string& in, const std::string& out, const std::string& first, bool first_packed)
{
    const char* i = in.c_str();
    const char* o = out.c_str();
    if (same_input(in, first) && first_packed) {
        std::fprintf(stderr, "qnpack: pack: %s: named twice; %s is packed from it once\n", i, o);
    } else if (same_input(in, first)) {
        std::fprintf(stderr, "qnpack: pack: %s: named twice; packing it into %s failed above\n", i, o);
    } else if (first_packed) {
        std::fprintf(stderr, "qnpack: pack: %s: %s is already packed from %s\n", i, o, first.c_str());
    } else {
        std::fprintf(stderr,
                     "qnpack: pack: %s: %s is also the packed name of %s, whose packing failed above; not packed\n", i,
                     o, first.c_str());
    }
}

// One input of --dist: its names, what became of it, and why.
struct dist_input {
    std::string in;
    std::string member;
    std::string packed_name;  // the name of its packed file, QNE.EX_
    std::string out;
    std::string name_problem;  // why it has no member name, or ""
    int first = -1;            // the earlier input of the same packed name, or -1
    bool packed = false;
    std::string error;  // why packing failed
};

// Packs the inputs listed in order (indices into inputs) in a few threads
// at once, the caller's among them: each output is written whole by its
// own thread, so the bytes are those of one after the other.
void pack_at_once(std::vector<dist_input>& inputs, const std::vector<std::size_t>& order, int level)
{
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < order.size(); i = next++) {
            dist_input& d = inputs[order[i]];
            d.packed = qnpack::pack_file(d.out, d.in, d.member, level, d.error);
        }
    };
    // Each member's own stages use threads too, mostly waiting on each
    // other: one packing per processor keeps them all busy.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t helpers = std::min(order.size(), cores) - (order.empty() ? 0 : 1);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < helpers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads: the ones there take the rest
        }
    }
    work();
    for (std::thread& t : threads) {
        t.join();
    }
}

int pack_distribution(const pack_request& request)
{
    std::error_code ec;
    std::filesystem::create_directories(request.dist_dir, ec);
    if (ec) {
        std::fprintf(stderr, "qnpack: pack: %s: cannot create folder: %s\n", request.dist_dir.c_str(),
                     ec.message().c_str());
        return exit_failed;
    }
    // The names first: packing again would replace an earlier output
    // (QNE.EXE and QNE.EXX both become QNE.EX_), or repeat it.
    std::vector<dist_input> inputs(request.files.size());
    std::map<std::string, int> first_with_name;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        dist_input& d = inputs[i];
        d.in = request.files[i];
        d.name_problem = member_name_problem(d.in, "", name_hint::rename, d.member);
        if (!d.name_problem.empty()) {
            continue;
        }
        d.packed_name = qnpack::distribution_name(d.member);
        d.out = (std::filesystem::path(request.dist_dir) / d.packed_name).string();
        const auto [found, added] = first_with_name.emplace(d.packed_name, static_cast<int>(i));
        if (added) {
            order.push_back(i);
        } else {
            d.first = found->second;
        }
    }
    // The largest first, so that the last to finish are short.
    std::vector<uintmax_t> sizes(inputs.size(), 0);
    for (std::size_t i : order) {
        const uintmax_t size = std::filesystem::file_size(inputs[i].in, ec);
        sizes[i] = ec ? 0 : size;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    pack_at_once(inputs, order, request.level);

    // What happened, input by input, in the order given.
    int status = exit_ok;
    for (const dist_input& d : inputs) {
        if (!d.name_problem.empty()) {
            std::fputs(d.name_problem.c_str(), stderr);
        } else if (d.first >= 0) {
            const dist_input& first = inputs[static_cast<std::size_t>(d.first)];
            report_conflict(d.in, d.out, first.in, first.packed);
        } else {
            if (!in_distribution(d.packed_name)) {
                warn_outside_distribution(d.in, d.packed_name);
            }
            if (!d.packed) {
                std::fprintf(stderr, "qnpack: pack: %s\n", d.error.c_str());
            }
        }
        if (!d.packed) {
            status = exit_failed;
        }
    }
    return status;
}

}  // namespace

int qnpack_pack(int argc, char** argv)
{
    pack_request request;
    bool dist = false;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(usage_text, stdout);
            return exit_ok;
        }
        if (is_level_option(arg)) {
            request.level = arg[1] - '0';
        } else if (std::strcmp(arg, "--name") == 0 || std::strcmp(arg, "--dist") == 0) {
            if (i + 1 >= argc) {
                return usage_error("missing value after ", arg);
            }
            (arg[2] == 'n' ? request.name : request.dist_dir) = argv[++i];
            dist = dist || arg[2] == 'd';
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return usage_error("unknown option ", arg);
        } else {
            request.files.emplace_back(arg);
        }
    }
    if (dist) {
        if (!request.name.empty()) {
            return usage_error("--name cannot be used with --dist", "");
        }
        if (request.files.empty()) {
            return usage_error("--dist needs at least one FILE", "");
        }
        return pack_distribution(request);
    }
    if (request.files.size() != 2) {
        return usage_error("expected OUT_FILE and IN_FILE", "");
    }
    std::string member;
    const std::string problem = member_name_problem(
        request.files[1], request.name, request.name.empty() ? name_hint::name_option : name_hint::none, member);
    if (!problem.empty()) {
        std::fputs(problem.c_str(), stderr);
        return exit_failed;
    }
    return pack_one(request.files[0], request.files[1], member, request.level) ? exit_ok : exit_failed;
}
