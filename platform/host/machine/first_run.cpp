// The bundled demo as drive A: and the hint about an empty drive A:.
#include "platform/host/machine/first_run.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "build_info.h"
#include "platform/dos.h"
#include "platform/host/input/interruption.h"
#include "platform/host/machine/answers.h"
#include "platform/host/machine/console.h"

namespace host::first_run {

namespace {

namespace fs = std::filesystem;

// What the process removes or reports as it ends; set once per run.
std::string copy_to_remove;
std::string drive_c_to_report;
bool drive_c_fresh = false;
bool report_wanted = false;
// The default drive A:'s folder and the distribution's names, for the hint.
std::string hint_folder;
std::vector<std::string> distribution_names;
bool hint_wanted = false;
// Folders this run made for the default drive C:, outermost first.
std::vector<fs::path> made_for_drive_c;

// Removes the folders this run made for the default drive C: when nothing
// was written into them: empty folders inside first (a target directory
// made before a failed copy), then the drive's folder and the data folder
// above it. Only empty folders go; a file, or a link, keeps its folder.
void remove_unused_drive_c()
{
    if (made_for_drive_c.empty()) {
        return;
    }
    std::error_code ec;
    std::vector<fs::path> inside;
    for (auto it = fs::recursive_directory_iterator(made_for_drive_c.back(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            inside.push_back(it->path());
        }
    }
    // The deepest first, so that a folder holding only empty ones empties.
    for (auto it = inside.rbegin(); it != inside.rend(); ++it) {
        if (fs::is_empty(*it, ec)) {
            fs::remove(*it, ec);
        }
    }
    for (auto it = made_for_drive_c.rbegin(); it != made_for_drive_c.rend(); ++it) {
        if (!fs::is_empty(*it, ec) || ec || !fs::remove(*it, ec)) {
            break;
        }
    }
}

bool holds_demo(const fs::path& folder)
{
    std::error_code ec;
    return fs::is_regular_file(folder / "NOTES", ec);
}

// The folder of the running program, empty when the system does not say.
fs::path program_folder()
{
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : program.parent_path();
}

bool fresh_folder(const fs::path& parent, const char* prefix, std::string* folder, std::string* error)
{
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        *error = pattern + ": " + std::strerror(errno);
        return false;
    }
    *folder = name.data();
    return true;
}

void remove_copy()
{
    std::error_code ec;
    fs::permissions(copy_to_remove, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(copy_to_remove, ec);
}

// A DOS directory holds one of the distribution's files (matched as DOS
// matches names).
bool holds_distribution(const std::string& directory)
{
    const char* const separator = !directory.empty() && directory.back() == '\\' ? "" : "\\";
    for (const std::string& name : distribution_names) {
        const int handle = dos::open((directory + separator + name).c_str(), dos::open_read_only);
        if (handle >= 0) {
            dos::close(handle);
            return true;
        }
    }
    return false;
}

// The hint, once the run has shown that it helps: the source the dialog
// accepted is on the default drive A:, the run failed, and that directory
// holds none of the distribution's files (so the copy found nothing).
void give_hint()
{
    const std::string source = internal::noted_answer("source");
    const bool on_a = source.size() >= 2 && dos::toupper(source[0]) == 'A' && source[1] == ':';
    if (!hint_wanted || !on_a || internal::ended_with() <= 0 || holds_distribution(source)) {
        return;
    }
    std::fprintf(stderr,
                 "qninst: drive A: is the current folder %s, which holds no Quintrel distribution; "
                 "name one with --mount A=DIR, or try the bundled demo with --demo\n",
                 hint_folder.c_str());
}

// How a run that did not end well ended, for the demo's closing line.
std::string demo_failure()
{
    const int code = internal::ended_with();
    std::string what = code == 1 && layer::interrupt_requested() ? "was interrupted"
                       : code == 2                               ? "stopped at a refused answer"
                       : code == 3                               ? "stopped waiting for input"
                                                                 : "failed";
    const std::string message = internal::ending_message();
    if (!message.empty()) {
        what += ": " + message;
    }
    return what;
}

// Where the demo went. A run that did not end with 0 says so on standard
// error, with what it left on drive C:; a run that never got going (a bad
// option after --demo) is one that installed nothing.
void report_demo()
{
    std::error_code ec;
    const bool empty = fs::is_empty(drive_c_to_report, ec) || ec;
    if (empty && drive_c_fresh) {
        fs::remove(drive_c_to_report, ec);
    }
    // Drive C: may be a disk image mounted writable.
    const std::string where =
        (fs::is_regular_file(drive_c_to_report, ec) ? "the image " : "the folder ") + drive_c_to_report;
    if (internal::ended_with() > 0) {
        const std::string left = empty ? "nothing was installed" : "what it installed is on drive C:, " + where;
        std::fflush(stdout);
        std::fprintf(stderr, "qninst: the demo installation %s; %s\n", demo_failure().c_str(), left.c_str());
    } else if (empty) {
        std::fputs("qninst: nothing of the demo was installed\n", stdout);
    } else {
        std::printf("qninst: the demo is installed on drive C:, %s\n", where.c_str());
    }
    std::fflush(stdout);
}

void at_exit()
{
    give_hint();
    if (!copy_to_remove.empty()) {
        remove_copy();
    }
    remove_unused_drive_c();
    if (report_wanted) {
        report_demo();
    }
}

void clean_up_at_exit()
{
    static bool registered = false;
    if (!registered) {
        registered = std::atexit(at_exit) == 0;
    }
}

}  // namespace

bool make_default_drive_c(const std::string& folder, std::string* error)
{
    std::error_code ec;
    std::vector<fs::path> missing;
    for (fs::path p = fs::path(folder).lexically_normal(); !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.insert(missing.begin(), p);
        if (p == p.parent_path()) {
            break;
        }
    }
    fs::create_directories(folder, ec);
    if (ec) {
        *error = ec.message();
        return false;
    }
    made_for_drive_c = missing;
    clean_up_at_exit();
    return true;
}

bool find_demo(std::string* folder, std::string* error)
{
    const fs::path program = program_folder();
    std::vector<fs::path> places;
    std::error_code ec;
    if (!program.empty() && fs::exists(program / "CMakeCache.txt", ec)) {
        places.push_back(program / "demo");
    }
    if (!program.empty()) {
        places.push_back((program / QNINST_BIN_TO_DATADIR / "qninst" / "demo").lexically_normal());
    }
    places.push_back(fs::path(QNINST_DATADIR) / "qninst" / "demo");
    std::string searched;
    for (const fs::path& place : places) {
        if (holds_demo(place)) {
            *folder = place.string();
            return true;
        }
        searched += (searched.empty() ? "" : ", ") + place.string();
    }
    *error = "no demo distribution in " + searched;
    return false;
}

bool read_only_copy(const std::string& demo, std::string* copy_folder, std::string* error)
{
    std::error_code ec;
    const fs::path temporary = fs::temp_directory_path(ec);
    if (ec) {
        *error = "no temporary folder: " + ec.message();
        return false;
    }
    if (!copy_to_remove.empty()) {
        remove_copy();
    }
    std::string copy;
    const bool made = fresh_folder(temporary, "qninst-demo-", &copy, error);
    copy_to_remove = copy;
    if (!made) {
        return false;
    }
    clean_up_at_exit();
    const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    for (const fs::directory_entry& entry : fs::directory_iterator(demo, ec)) {
        if (!entry.is_regular_file(ec)) {
            continue;
        }
        const fs::path target = fs::path(copy) / entry.path().filename();
        fs::copy_file(entry.path(), target, ec);
        if (!ec) {
            fs::last_write_time(target, entry.last_write_time(ec), ec);
        }
        if (!ec) {
            fs::permissions(target, read_only, ec);
        }
        if (ec) {
            break;
        }
    }
    if (!ec) {
        fs::permissions(copy, read_only | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, ec);
    }
    if (ec) {
        *error = "copying " + demo + " to " + copy + ": " + ec.message();
        remove_copy();
        copy_to_remove.clear();
        return false;
    }
    *copy_folder = copy;
    return true;
}

bool fresh_drive_c(const std::string& data_folder, std::string* folder, std::string* error)
{
    std::error_code ec;
    fs::create_directories(data_folder, ec);
    if (ec) {
        *error = data_folder + ": " + ec.message();
        return false;
    }
    return fresh_folder(data_folder, "demo-", folder, error);
}

void report_at_exit(const std::string& drive_c, bool fresh)
{
    drive_c_to_report = drive_c;
    drive_c_fresh = fresh;
    report_wanted = true;
    clean_up_at_exit();
}

void hint_at_exit(const std::string& folder, const char* const* names, int count)
{
    hint_folder = folder;
    distribution_names.assign(names, names + count);
    hint_wanted = true;
    clean_up_at_exit();
}

}  // namespace host::first_run
