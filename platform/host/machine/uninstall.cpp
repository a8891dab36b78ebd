// --uninstall, step by step: the record found and checked whole before any
// step, then the files, AUTOEXEC.BAT and the target directory. Run again
// after an interruption, it finishes: a file already gone counts as gone,
// an AUTOEXEC.BAT already restored as restored.
#include "platform/host/machine/uninstall.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include "platform/action_log.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/dos/overlay_drive.h"
#include "platform/host/machine/host_file_replace.h"
#include "platform/host/machine/install_record.h"

namespace host {

namespace {

struct tally {
    int removed = 0;
    int kept = 0;
    int failed = 0;
};

// Where the steps go, and whether the run only looks (says and logs
// nothing).
std::vector<uninstall_step>* noted = nullptr;
bool quiet = false;

// A line for standard output, through the console (so that a window's
// closing text screen shows it too).
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void say(const char* format, ...)
{
    if (quiet) {
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    dos::printf("%s", text);
}

void log_step(const std::string& path, const char* action, const char* outcome, const char* reason = nullptr,
              const std::string& from = "", bool folder = false)
{
    if (noted != nullptr) {
        noted->push_back({action, path, outcome, reason != nullptr ? reason : "", from, folder});
    }
    if (quiet) {
        return;
    }
    action_log::begin("uninstall");
    action_log::text("action", action);
    action_log::text("file", path.c_str());
    action_log::text("outcome", outcome);
    if (reason != nullptr) {
        action_log::text("reason", reason);
    }
    action_log::end();
}

void kept_changed(const std::string& path, tally* t)
{
    say("%s was changed since the installation: kept\n", path.c_str());
    log_step(path, "remove", "kept", "changed since the installation");
    ++t->kept;
}

void failed_step(const std::string& path, const char* action, const char* what, tally* t)
{
    const char* reason = dos::failure_reason();
    if (!quiet) {
        std::fflush(stdout);
        std::fprintf(stderr, "qninst: %s: %s%s%s\n", path.c_str(), what, *reason != '\0' ? ": " : "", reason);
    }
    log_step(path, action, "failed", what);
    ++t->failed;
}

// Kept: an install log gives no digest to tell the file's content by.
void kept_unverified(const std::string& path, tally* t)
{
    say("%s cannot be verified from the install log: kept\n", path.c_str());
    log_step(path, "remove", "kept", "not verifiable from the install log");
    ++t->kept;
}

// Removes a file whose content is still f's digest (f's size, when only
// that is known); a missing one is gone already.
void remove_if_unchanged(const install_record::file_entry& f, tally* t)
{
    const std::string& path = f.path;
    install_record::file_entry found;
    const std::string now = install_record::dos_file_sha256(path, &found);
    if (now.empty()) {
        if (install_record::dos_file_opens(path)) {
            failed_step(path, "remove", "cannot be read", t);
        } else {
            log_step(path, "remove", "gone");
        }
        return;
    }
    if (f.sha256.empty() && f.size < 0) {
        kept_unverified(path, t);
        return;
    }
    if (f.sha256.empty() ? found.size != f.size : now != f.sha256) {
        kept_changed(path, t);
        return;
    }
    if (dos::unlink(path.c_str()) != 0) {
        failed_step(path, "remove", "cannot be removed", t);
        return;
    }
    log_step(path, "remove", "removed");
    ++t->removed;
}

// Writes the backup's bytes over AUTOEXEC.BAT, whole, with the backup's
// DOS date and time.
bool copy_back(const std::string& backup, const std::string& autoexec)
{
    const int in = dos::open(backup.c_str(), dos::open_read_only | dos::open_binary);
    if (in < 0) {
        return false;
    }
    dos::ftime when{};
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[8192];
    bool good = dos::getftime(in, &when) == 0;
    for (int n = 0; good && (n = dos::_read(in, chunk, sizeof chunk)) != 0;) {
        good = n > 0 && bytes.size() < (1u << 24);
        if (good) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    }
    dos::close(in);
    if (!good) {
        return false;
    }
    const int out =
        dos::open(autoexec.c_str(), dos::open_write_only | dos::open_create | dos::open_truncate | dos::open_binary);
    if (out < 0) {
        return false;
    }
    std::size_t done = 0;
    while (good && done < bytes.size()) {
        const std::size_t piece = bytes.size() - done < 32768 ? bytes.size() - done : 32768;
        good = dos::_write(out, bytes.data() + done, static_cast<unsigned>(piece)) == static_cast<int>(piece);
        done += piece;
    }
    good = good && dos::setftime(out, &when) == 0;
    if (!good) {
        dos::discard(out);
        return false;
    }
    return dos::close(out) == 0;
}

// The two edits of an AUTOEXEC.BAT that changed since, as lines to undo by
// hand.
void show_edits(const install_record::record& r)
{
    if (r.autoexec_action == "created") {
        say("  qninst created it: remove it, or take %s off its PATH and the line QN.BAT out\n", r.target.c_str());
        return;
    }
    if (r.autoexec_old_path.empty() && !r.autoexec_new_path.empty()) {
        say("  undo by hand: remove the line %s\n", r.autoexec_new_path.c_str());
    } else if (!r.autoexec_new_path.empty()) {
        say("  undo by hand: the line %s back to %s\n", r.autoexec_new_path.c_str(), r.autoexec_old_path.c_str());
    }
    if (r.autoexec_qn_line == "added") {
        say("  undo by hand: remove the line QN.BAT\n");
    }
    if (!r.autoexec_backup.empty()) {
        say("  (%s holds the file as it was before the installation)\n", r.autoexec_backup.c_str());
    }
}

void undo_autoexec(const install_record::record& r, tally* t)
{
    const std::string& path = r.autoexec;
    const std::string now = install_record::dos_file_sha256(path);
    if (r.autoexec_after.empty()) {  // from an install log
        if (!now.empty() || install_record::dos_file_opens(path)) {
            kept_unverified(path, t);
            show_edits(r);
        }
        return;
    }
    if (r.autoexec_action == "created") {
        if (now.empty() && !install_record::dos_file_opens(path)) {
            log_step(path, "remove", "gone");
        } else if (now != r.autoexec_after) {
            kept_changed(path, t);
            show_edits(r);
        } else if (dos::unlink(path.c_str()) != 0) {
            failed_step(path, "remove", "cannot be removed", t);
        } else {
            log_step(path, "remove", "removed");
            ++t->removed;
        }
        return;
    }
    const std::string backup = install_record::dos_file_sha256(r.autoexec_backup);
    if (now == r.autoexec_after) {
        if (backup != r.autoexec_before) {
            say("%s was changed since the installation: %s kept\n", r.autoexec_backup.c_str(), path.c_str());
            log_step(path, "restore", "kept", "the backup changed since the installation", r.autoexec_backup);
            ++t->kept;
            return;
        }
        if (!copy_back(r.autoexec_backup, path)) {
            failed_step(path, "restore", "cannot be restored from its backup", t);
            return;
        }
        log_step(path, "restore", "restored", nullptr, r.autoexec_backup);
    } else if (now != r.autoexec_before) {
        kept_changed(path, t);
        show_edits(r);
        return;
    }
    // Restored, now or by a run that stopped before the backup went.
    if (backup.empty() && !install_record::dos_file_opens(r.autoexec_backup)) {
        return;
    }
    if (backup != r.autoexec_before) {
        say("%s was changed since the installation: kept\n", r.autoexec_backup.c_str());
        log_step(r.autoexec_backup, "remove", "kept", "changed since the installation");
        ++t->kept;
    } else if (dos::unlink(r.autoexec_backup.c_str()) != 0) {
        failed_step(r.autoexec_backup, "remove", "cannot be removed", t);
    } else {
        log_step(r.autoexec_backup, "remove", "removed");
    }
}

// The target directory, when nothing is left in it. DOS has no call that
// removes a directory, so the host removes it, once it is sure the entry is
// a folder of the drive and no link.
void remove_target(const std::string& target, tally* t)
{
    if (target.size() <= 3) {
        return;  // a drive's root stays
    }
    const bool overlaid = dos_state::overlay_active();
    const bool image = !drive_image(target[0]).empty();
    // On an image the directory goes as one change of the image, unless a
    // dry run's overlay has it.
    const int on_image = image && !overlaid ? remove_image_directory(target) : -2;
    const std::string folder = image ? "" : host_path(target);
    struct stat info {};
    if (on_image == 2 || (!image && (folder.empty() || ::lstat(folder.c_str(), &info) != 0))) {
        return;  // gone already
    }
    if (on_image == 3 || (!image && !S_ISDIR(info.st_mode))) {
        say("%s is no directory now: kept\n", target.c_str());
        log_step(target, "remove", "kept", "no directory", "", true);
        ++t->kept;
        return;
    }
    // Over a dry run's overlay, the overlay's view of the folder is what
    // counts, and it alone changes.
    const int removed = overlaid ? dos_state::remove_overlaid_directory(target.c_str())
                        : image  ? on_image
                                 : ::rmdir(folder.c_str());
    if (removed != 0) {
        if (overlaid || image ? removed == 1 : errno == ENOTEMPTY || errno == EEXIST) {
            say("%s holds files the installation did not write: kept\n", target.c_str());
            log_step(target, "remove", "kept", "not empty", "", true);
            ++t->kept;
        } else {
            const char* why = overlaid ? "not a directory of the drive"
                              : image  ? dos::failure_reason()
                                       : std::strerror(errno);
            if (!quiet) {
                std::fflush(stdout);
                std::fprintf(stderr, "qninst: %s: cannot be removed: %s\n", target.c_str(), why);
            }
            log_step(target, "remove", "failed", why, "", true);
            ++t->failed;
        }
        return;
    }
    log_step(target, "remove", "removed", nullptr, "", true);
}

std::string upper(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(dos::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// The record of the installation into target, read and checked whole,
// and its drives mounted as they were; false after saying why.
// Whether a drive an uninstall changes takes changes: mounted, and when it
// is an image, mounted writable. false after saying why.
bool takes_changes(const std::string& who, char letter)
{
    if (install_record::drive_folder(letter).empty()) {
        std::fprintf(stderr, "qninst: %s: drive %c: is not mounted\n", who.c_str(), letter);
        return false;
    }
    bool writable = true;
    std::string image;
    const std::string key = drive_image(letter, &writable, &image);
    if (!key.empty() && !writable) {
        // The partition named at the mount is to be named again.
        const std::size_t named = key.rfind(",partition=");
        const std::string partition = named != std::string::npos && named + 12 == key.size() ? key.substr(named) : "";
        std::fprintf(stderr,
                     "qninst: %s: drive %c: is the image %s, mounted read only; mount it as %c=%s%s,rw to "
                     "uninstall from it\n",
                     who.c_str(), letter, image.c_str(), letter, image.c_str(), partition.c_str());
        return false;
    }
    return true;
}

bool find_record(const std::string& target, std::string* path, install_record::record* r)
{
    const std::string folder = install_record::drive_folder(target[0]);
    if (!takes_changes("--uninstall", target[0])) {
        return false;
    }
    *path = install_record::path_for(folder, target);
    struct stat info {};
    if (::lstat(path->c_str(), &info) != 0) {
        std::fprintf(stderr,
                     "qninst: --uninstall: no record of an installation into %s on %s (qninst --installed lists "
                     "them)\n",
                     target.c_str(), folder.c_str());
        return false;
    }
    std::string error;
    if (!install_record::read(*path, r, &error)) {
        std::fprintf(stderr, "qninst: --uninstall: %s: %s: refused\n", path->c_str(), error.c_str());
        return false;
    }
    if (r->target != target) {
        std::fprintf(stderr, "qninst: --uninstall: %s: the record is of %s, not %s: refused\n", path->c_str(),
                     r->target.c_str(), target.c_str());
        return false;
    }
    bool boot_listed = r->autoexec.empty();
    for (const install_record::drive_entry& d : r->drives) {
        const std::string now = install_record::drive_folder(d.letter);
        if (now != d.folder) {
            std::fprintf(stderr, "qninst: --uninstall: %s: drive %c: was %s, it is %s now: refused\n", path->c_str(),
                         d.letter, d.folder.c_str(), now.empty() ? "not mounted" : now.c_str());
            return false;
        }
        if (!takes_changes("--uninstall", d.letter)) {
            return false;
        }
        boot_listed = boot_listed || d.letter == r->autoexec[0];
    }
    if (!boot_listed) {
        std::fprintf(stderr, "qninst: --uninstall: %s: the drive of %s is not in the record: refused\n", path->c_str(),
                     r->autoexec.c_str());
        return false;
    }
    return true;
}

// An install log taken as the record of the installation into target
// ("": the log's own target), on the drives mounted now; false after
// saying why.
bool record_from_log(const std::string& log, std::string* target, install_record::record* r)
{
    std::string error;
    if (!install_record::read_log(log, r, &error)) {
        std::fprintf(stderr, "qninst: --uninstall --from-log %s: %s: refused\n", log.c_str(), error.c_str());
        return false;
    }
    if (target->empty()) {
        *target = r->target;
    } else if (r->target != *target) {
        std::fprintf(stderr, "qninst: --uninstall --from-log %s: the log is of %s, not %s: refused\n", log.c_str(),
                     r->target.c_str(), target->c_str());
        return false;
    }
    for (const install_record::drive_entry& d : r->drives) {
        if (!takes_changes("--uninstall --from-log " + log, d.letter)) {
            return false;
        }
    }
    return true;
}

std::string normalised_target(const std::string& given)
{
    std::string target = upper(given);
    if (target.size() > 3 && target.back() == '\\') {
        target.pop_back();
    }
    if (target.size() == 2 && target[1] == ':') {
        target += '\\';
    }
    return target;
}

// Every step of the job, then the record: gone when nothing is left,
// otherwise kept with an uninstalled line for the next run. Neither a look
// nor a dry run touches the record.
int undo(const uninstall_job& job)
{
    const install_record::record& r = job.r;
    const std::string& target = job.target;
    const std::string& path = quiet || dos_state::overlay_active() ? std::string() : job.record_path;
    tally t;
    for (const install_record::file_entry& f : r.files) {
        remove_if_unchanged(f, &t);
    }
    const bool files_gone = t.kept == 0 && t.failed == 0;
    if (!r.autoexec.empty()) {
        undo_autoexec(r, &t);
    }
    // A folder that was there before the installation stays.
    if (files_gone && r.folder != "existing") {
        remove_target(target, &t);
    }
    if (t.kept == 0 && t.failed == 0) {
        if (!path.empty() && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
            std::fflush(stdout);
            std::fprintf(stderr, "qninst: --uninstall: %s: cannot remove the record: %s\n", path.c_str(),
                         std::strerror(errno));
            return 1;
        }
        say("%s: uninstalled\n", target.c_str());
        return 0;
    }
    // The record stays for another run, which then finds what is left.
    if (!path.empty()) {
        install_record::record updated = r;
        std::time_t now = std::time(nullptr);
        std::tm parts{};
        gmtime_r(&now, &parts);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &parts);
        updated.uninstalled =
            std::string(when) + " kept " + std::to_string(t.kept) + " failed " + std::to_string(t.failed);
        std::string error;
        if (!internal::replace_host_file(path, install_record::text_of(updated), &error)) {
            std::fflush(stdout);
            std::fprintf(stderr, "qninst: --uninstall: %s: cannot update the record: %s\n", path.c_str(),
                         error.c_str());
        }
    }
    say("%s: uninstalled in part: %d kept, %d failed\n", target.c_str(), t.kept, t.failed);
    return 1;
}

}  // namespace

bool find_uninstall(const std::string& given, const std::string& from_log, uninstall_job* job, int* code)
{
    job->target = normalised_target(given);
    job->record_path.clear();
    *code = 1;
    if (!from_log.empty() && given.empty()) {
        return record_from_log(from_log, &job->target, &job->r);
    }
    const std::string& target = job->target;
    if (target.size() < 3 || target[0] < 'A' || target[0] > 'Z' || target[1] != ':' || target[2] != '\\' ||
        target.find("..") != std::string::npos) {
        std::fprintf(stderr, "qninst: --target %s: not a DOS path with its drive (C:\\QN)\n", given.c_str());
        *code = 2;
        return false;
    }
    return !from_log.empty() ? record_from_log(from_log, &job->target, &job->r)
                             : find_record(target, &job->record_path, &job->r);
}

int run_uninstall_job(const uninstall_job& job, std::vector<uninstall_step>* steps, bool only_look)
{
    noted = steps;
    quiet = only_look;
    const int code = undo(job);
    noted = nullptr;
    quiet = false;
    return code;
}

std::vector<std::string> uninstall_screen_lines(const std::vector<uninstall_step>& steps)
{
    std::vector<std::string> kept;
    std::vector<std::string> restored;
    std::vector<std::string> removed;
    for (const uninstall_step& s : steps) {
        if (s.outcome == "kept") {
            kept.push_back("Keep " + s.path + (s.reason.empty() ? "" : " (" + s.reason + ")"));
        } else if (s.outcome == "failed") {
            kept.push_back("Fail " + s.path + " (" +
                           (s.action == "restore" ? "cannot be restored" : "cannot be removed") + ")");
        } else if (s.outcome == "restored") {
            restored.push_back("Restore " + s.path + " from " + s.from);
        } else if (s.outcome == "removed") {
            removed.push_back("Remove " + s.path + (s.folder ? " (folder)" : ""));
        }
    }
    kept.insert(kept.end(), restored.begin(), restored.end());
    kept.insert(kept.end(), removed.begin(), removed.end());
    return kept;
}

std::string uninstall_plan(const std::vector<uninstall_step>& steps)
{
    std::string plan;
    for (const uninstall_step& s : steps) {
        if (s.outcome == "removed") {
            plan += (s.folder ? "remove directory " : "remove ") + s.path + "\n";
        } else if (s.outcome == "restored") {
            plan += "restore " + s.path + " from " + s.from + "\n";
        } else if (s.outcome == "kept") {
            plan += "keep " + s.path + (s.reason.empty() ? "" : ": " + s.reason) + "\n";
        } else if (s.outcome == "failed") {
            plan += "fail to " + s.action + " " + s.path + ": " + s.reason + "\n";
        }
    }
    return plan;
}

}  // namespace host
