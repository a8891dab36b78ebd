// qnpack pack: build packed files for a distribution.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "install/copy_file.h"
#include "pack/packed_writer.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/image/fat_format.h"
#include "tools/qnpack/commands.h"
#include "tools/qnpack/image_output.h"
#include "tools/qnpack/pack_file.h"
#include "tools/qnpack/pack_pool.h"

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

const char usage_text[] =
    "Usage: qnpack pack [-1..-9] OUT_FILE IN_FILE [--name NAME] [--write-image]\n"
    "       qnpack pack [-1..-9] --dist DIR [--copy FILE]... FILE... [--write-image]\n"
    "       qnpack pack [-1..-9] --image 360|720|1200|1440|2880 IMAGE [--dist DIR]\n"
    "                   [--copy FILE]... FILE...\n"
    "Pack one file into a packed file the installer extracts. A file already\n"
    "there as OUT_FILE is replaced only once the new one is complete.\n"
    "\n"
    "  -1 ... -9      compression level: -1 fastest, -9 smallest (default -6)\n"
    "  --name NAME    member name stored in the packed file (a bare DOS 8.3\n"
    "                 name; default: the input's base name in upper case)\n"
    "  --dist DIR     pack every FILE into DIR under the distribution's name:\n"
    "                 QNE.EXE becomes DIR/QNE.EX_, FORMS becomes DIR/FORMS._\n"
    "  --copy FILE    with --dist or --image: put FILE there as it is, under\n"
    "                 its name in upper case (a file the installer copies:\n"
    "                 NOTES, QNINST.EXE)\n"
    "  --image KB IMAGE  pack every FILE onto a new FAT12 floppy image of that\n"
    "                 size, its root or the folder --dist DIR names on it; a\n"
    "                 file at IMAGE is replaced once the disk is complete\n"
    "  --write-image  let OUT_FILE or DIR be on an existing disk image\n"
    "                 (IMAGE:\\PATH); without it, the image is left as it is\n"
    "  --help         show this text\n"
    "An OUT_FILE or DIR written IMAGE:\\PATH is on a disk image when IMAGE is\n"
    "an existing regular file; any other name is a host path.\n"
    "\n"
    "Example: qnpack pack --dist dist build/QUINTREL.EXE build/FORMS\n"
    "         qnpack pack --image 1440 disk1.img --copy build/NOTES build/QUINTREL.EXE\n"
    "Exit codes: 0 all packed, 1 a file failed, 2 bad usage.\n";

struct pack_request {
    int level = 6;
    std::string name;
    std::string dist_dir;
    std::vector<std::string> files;
    std::vector<bool> as_is;  // each file: --copy, put on as it is
    bool write_image = false;
    unsigned floppy_kilobytes = 0;  // --image: a new floppy of that size
    std::string floppy_path;
};

// The DOS drive an image written into is mounted as.
constexpr char image_drive = 'C';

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
void warn_outside_distribution(const std::string& in, const std::string& packed_name, bool as_is)
{
    if (as_is) {
        std::fprintf(stderr, "qnpack: pack: %s: warning: the installer copies no %s; put there all the same\n",
                     in.c_str(), packed_name.c_str());
        return;
    }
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
    bool as_is = false;        // --copy: the file itself, not packed
    bool packed = false;
    std::string error;                // why packing failed
    std::vector<std::uint8_t> bytes;  // the packed file, for a disk image
};

// Packs the inputs listed in order (indices into inputs) in one pool of
// threads, the chunks of all members spread over them; each output holds
// the bytes a lone packing gives. to_memory keeps each packed file in its
// input's bytes, for a disk image, which is written from one thread only.
void pack_at_once(std::vector<dist_input>& inputs, const std::vector<std::size_t>& order,
                  const std::vector<uintmax_t>& sizes, int level, bool to_memory)
{
    std::vector<qnpack::pool_file> files(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const dist_input& d = inputs[order[i]];
        files[i].in = d.in;
        files[i].out = d.out;
        files[i].member = d.member;
        files[i].as_is = d.as_is;
        files[i].size = sizes[order[i]];
    }
    qnpack::pack_in_pool(files, level, to_memory);
    for (std::size_t i = 0; i < order.size(); ++i) {
        dist_input& d = inputs[order[i]];
        d.packed = files[i].done;
        d.error = std::move(files[i].error);
        d.bytes = std::move(files[i].bytes);
    }
}

// Where --dist puts the packed files: a host folder, a folder on an
// existing image, or one on a new floppy.
struct dist_target {
    std::string image;   // "" for a host folder
    std::string inside;  // the folder on the image, "" for its root
    qnpack::new_floppy floppy;
    bool on_floppy = false;
};

// A folder --dist names on a new floppy: a DOS path from its root.
std::string floppy_folder(const std::string& dist_dir)
{
    std::string inside = dist_dir;
    std::replace(inside.begin(), inside.end(), '/', '\\');
    inside.erase(0, std::min(inside.size(), inside.find_first_not_of('\\')));
    while (!inside.empty() && inside.back() == '\\') {
        inside.pop_back();
    }
    return inside;
}

// Mounts the image the packed files go to; false once the failure is said.
bool open_target(const pack_request& request, dist_target& target)
{
    host::reset_files();
    std::string error;
    if (request.floppy_kilobytes != 0) {
        target.image = request.floppy_path;
        target.inside = floppy_folder(request.dist_dir);
        target.on_floppy = true;
        for (const std::string& in : request.files) {
            std::error_code ec;
            if (std::filesystem::equivalent(in, target.image, ec)) {
                std::fprintf(stderr, "qnpack: pack: %s: is an input file\n", target.image.c_str());
                return false;
            }
        }
        if (!target.floppy.start(target.image, request.floppy_kilobytes, image_drive, error)) {
            std::fprintf(stderr, "qnpack: pack: %s\n", error.c_str());
            return false;
        }
    } else if (!request.write_image) {
        std::fprintf(stderr, "qnpack: pack: %s: %s\n", request.dist_dir.c_str(),
                     qnpack::read_only_image_text(target.image).c_str());
        return false;
    } else if (!qnpack::mount_writable_image(image_drive, target.image, error)) {
        std::fprintf(stderr, "qnpack: pack: %s: %s\n", target.image.c_str(), error.c_str());
        return false;
    }
    if (!qnpack::enter_dos_folder(image_drive, target.inside, error)) {
        std::fprintf(stderr, "qnpack: pack: %s: %s\n", target.image.c_str(), error.c_str());
        if (target.on_floppy) {
            target.floppy.abandon();
        }
        return false;
    }
    return true;
}

// Whether the packed files fit the new floppy (its folder already made):
// each takes whole clusters. The line that says so when they do not.
bool fits_floppy(const pack_request& request, const dist_target& target, const std::vector<dist_input>& inputs,
                 std::string& message)
{
    const std::uint64_t cluster = host::fat_format::floppy_cluster_bytes(request.floppy_kilobytes);
    std::uint64_t needed = 0;
    for (const dist_input& d : inputs) {
        needed += (d.bytes.size() + cluster - 1) / cluster * cluster;
    }
    const long long free = dos::diskfree(image_drive - 'A' + 1);
    if (free >= 0 && needed <= static_cast<std::uint64_t>(free)) {
        return true;
    }
    message = "qnpack: pack: " + target.image + ": the distribution needs " + std::to_string(needed) + " bytes, a " +
              std::to_string(request.floppy_kilobytes) + " KB floppy holds " + std::to_string(free) +
              ": no image written\n";
    return false;
}

// Writes the packed files into the image's folder, one after the other, in
// the order given; a file that fails is marked so.
void write_into_image(const dist_target& target, std::vector<dist_input>& inputs)
{
    for (dist_input& d : inputs) {
        if (!d.packed) {
            continue;
        }
        std::string error;
        d.packed =
            qnpack::write_dos_file(qnpack::dos_path_in(image_drive, target.inside, d.packed_name), d.bytes, error);
        if (!d.packed) {
            d.error = d.out + ": " + error;
        }
    }
}

int pack_distribution(const pack_request& request)
{
    dist_target target;
    const bool to_image =
        request.floppy_kilobytes != 0 || qnpack::split_image_path(request.dist_dir, target.image, target.inside);
    if (to_image) {
        if (!open_target(request, target)) {
            return exit_failed;
        }
    } else {
        std::error_code ec;
        std::filesystem::create_directories(request.dist_dir, ec);
        if (ec) {
            std::fprintf(stderr, "qnpack: pack: %s: cannot create folder: %s\n", request.dist_dir.c_str(),
                         ec.message().c_str());
            return exit_failed;
        }
    }
    // The names first: packing again would replace an earlier output
    // (QNE.EXE and QNE.EXX both become QNE.EX_), or repeat it.
    std::vector<dist_input> inputs(request.files.size());
    std::map<std::string, int> first_with_name;
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        dist_input& d = inputs[i];
        d.in = request.files[i];
        d.as_is = request.as_is[i];
        d.name_problem = member_name_problem(d.in, "", name_hint::rename, d.member);
        if (!d.name_problem.empty()) {
            continue;
        }
        d.packed_name = d.as_is ? d.member : qnpack::distribution_name(d.member);
        d.out = to_image ? target.image + ":\\" + (target.inside.empty() ? "" : target.inside + "\\") + d.packed_name
                         : (std::filesystem::path(request.dist_dir) / d.packed_name).string();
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
        std::error_code ec;
        const uintmax_t size = std::filesystem::file_size(inputs[i].in, ec);
        sizes[i] = ec ? 0 : size;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    pack_at_once(inputs, order, sizes, request.level, to_image);
    // A new floppy holds all of the distribution or is not written.
    const bool all_packed = std::all_of(inputs.begin(), inputs.end(), [](const dist_input& d) { return d.packed; });
    std::string fit_message;
    const bool floppy_fits = !target.on_floppy || !all_packed || fits_floppy(request, target, inputs, fit_message);
    if (to_image && floppy_fits && (all_packed || !target.on_floppy)) {
        write_into_image(target, inputs);
    }

    // What happened, input by input, in the order given.
    int status = floppy_fits ? exit_ok : exit_failed;
    for (const dist_input& d : inputs) {
        if (!d.name_problem.empty()) {
            std::fputs(d.name_problem.c_str(), stderr);
        } else if (d.first >= 0) {
            const dist_input& first = inputs[static_cast<std::size_t>(d.first)];
            report_conflict(d.in, d.out, first.in, first.packed);
        } else {
            if (!in_distribution(d.packed_name)) {
                warn_outside_distribution(d.in, d.packed_name, d.as_is);
            }
            if (!d.packed) {
                std::fprintf(stderr, "qnpack: pack: %s\n", d.error.c_str());
            }
        }
        if (!d.packed) {
            status = exit_failed;
        }
    }
    if (target.on_floppy) {
        std::string error;
        if (status != exit_ok) {
            target.floppy.abandon();
            std::fputs(
                floppy_fits ? ("qnpack: pack: " + target.image + ": no image written\n").c_str() : fit_message.c_str(),
                stderr);
        } else if (!target.floppy.finish(error)) {
            std::fprintf(stderr, "qnpack: pack: %s: %s\n", target.image.c_str(), error.c_str());
            status = exit_failed;
        }
    }
    return status;
}

// Packs one file into OUT_FILE on an image: IMAGE:\\DIR\\NAME.
int pack_into_image(const pack_request& request, const std::string& image, const std::string& inside,
                    const std::string& member)
{
    const std::string& out = request.files[0];
    if (!request.write_image) {
        std::fprintf(stderr, "qnpack: pack: %s: %s\n", out.c_str(), qnpack::read_only_image_text(image).c_str());
        return exit_failed;
    }
    host::reset_files();
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!qnpack::pack_to_memory(request.files[1], member, request.level, bytes, error)) {
        std::fprintf(stderr, "qnpack: pack: %s\n", error.c_str());
        return exit_failed;
    }
    const std::size_t slash = inside.rfind('\\');
    const std::string folder = slash == std::string::npos ? "" : inside.substr(0, slash);
    const std::string name = inside.substr(slash == std::string::npos ? 0 : slash + 1);
    if (!qnpack::mount_writable_image(image_drive, image, error) ||
        !qnpack::enter_dos_folder(image_drive, folder, error) ||
        !qnpack::write_dos_file(qnpack::dos_path_in(image_drive, folder, name), bytes, error)) {
        std::fprintf(stderr, "qnpack: pack: %s: %s\n", out.c_str(), error.c_str());
        return exit_failed;
    }
    return exit_ok;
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
        } else if (std::strcmp(arg, qnpack::write_image_option) == 0) {
            request.write_image = true;
        } else if (std::strcmp(arg, "--image") == 0) {
            if (i + 2 >= argc) {
                return usage_error("--image needs a size and an image file", "");
            }
            const std::string size = argv[++i];
            const unsigned kilobytes = size.size() <= 4 && size.find_first_not_of("0123456789") == std::string::npos
                                           ? static_cast<unsigned>(std::stoul("0" + size))
                                           : 0;
            if (!host::fat_format::is_floppy_size(kilobytes)) {
                return usage_error(("--image takes a floppy size in KB (" +
                                    std::string(host::fat_format::floppy_sizes_text()) + "), not ")
                                       .c_str(),
                                   size.c_str());
            }
            request.floppy_kilobytes = kilobytes;
            request.floppy_path = argv[++i];
        } else if (std::strcmp(arg, "--name") == 0 || std::strcmp(arg, "--dist") == 0) {
            if (i + 1 >= argc) {
                return usage_error("missing value after ", arg);
            }
            (arg[2] == 'n' ? request.name : request.dist_dir) = argv[++i];
            dist = dist || arg[2] == 'd';
        } else if (std::strcmp(arg, "--copy") == 0) {
            if (i + 1 >= argc) {
                return usage_error("missing value after ", arg);
            }
            request.files.emplace_back(argv[++i]);
            request.as_is.push_back(true);
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return usage_error("unknown option ", arg);
        } else {
            request.files.emplace_back(arg);
            request.as_is.push_back(false);
        }
    }
    if (dist || request.floppy_kilobytes != 0) {
        const char* option = request.floppy_kilobytes != 0 ? "--image" : "--dist";
        if (!request.name.empty()) {
            return usage_error("--name cannot be used with ", option);
        }
        if (request.files.empty()) {
            return usage_error(option, " needs at least one FILE");
        }
        if (request.floppy_kilobytes != 0 && request.dist_dir.find(':') != std::string::npos) {
            return usage_error("with --image, --dist names a folder on the new disk (QN, or \\ for its root), not ",
                               request.dist_dir.c_str());
        }
        return pack_distribution(request);
    }
    if (std::find(request.as_is.begin(), request.as_is.end(), true) != request.as_is.end()) {
        return usage_error("--copy goes with --dist or --image", "");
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
    std::string image;
    std::string inside;
    if (qnpack::split_image_path(request.files[0], image, inside)) {
        return pack_into_image(request, image, inside, member);
    }
    return pack_one(request.files[0], request.files[1], member, request.level) ? exit_ok : exit_failed;
}
