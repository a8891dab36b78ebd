// The install record: gathered from the install flow's reports, written as
// the run ends through the replacing writer, read back with every field
// checked before anything follows it.
#include "platform/host/machine/install_record.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>

#include "build_info.h"
#include "platform/answers.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/machine/host_file_replace.h"
#include "platform/host/machine/sha256.h"

namespace host::install_record {

namespace {

// The fields below hold one run's gathering. start() clears them and turns gathering on; begin(),
// field() and end() collect one report at a time in stage and fields, and take_report() moves what
// matters into the longer-lived strings. finish() then builds the record from those strings.
// Everything here is one shared state, so only one run can be gathered at a time.
bool on = false;
std::string stage;
std::map<std::string, std::string> fields;
// What the reports said, in order.
std::string source, target;
// The target the dialog starts with (its answer, or the default) and
// whether it was there when Install was chosen; the accepted target's
// folder is "created" or "existing" when it is that one, "unknown" when
// the user typed another.
std::string first_target;
bool first_target_existed = false;
std::string folder_state;
// Kept without duplicates by note_written(). It may name files that are gone by the end of the
// run; write_record() leaves out those it cannot hash.
std::vector<std::string> written;  // DOS paths, upper case
std::string autoexec, autoexec_action, autoexec_backup, old_path, new_path, qn_line;

// The first limit bounds the bytes read() takes from a record. The second bounds the list of files
// in check_line(), log_file() and carry_over(), so a record grown by repeated installations does
// not take over more entries than read() would accept.
constexpr std::size_t record_limit = 64 * 1024;
constexpr std::size_t files_limit = 256;

std::string upper(std::string text)
{
    for (char& c : text) {
        // The cast to unsigned char keeps bytes above 0x7F from arriving as negative numbers where
        // char is signed.
        c = static_cast<char>(dos::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Adds a backslash only where the directory does not already end in one: "C:\QN" and "A.TXT" give
// "C:\QN\A.TXT", while the root "C:\" gives "C:\A.TXT".
std::string joined(const std::string& directory, const std::string& name)
{
    return directory + (!directory.empty() && directory.back() == '\\' ? "" : "\\") + name;
}

// Looks the key up without inserting it, so a field the report did not give reads as an empty
// string. The reference points into fields and is good only until the next begin() or end() clears
// the map.
const std::string& value(const char* key)
{
    static const std::string none;
    const auto found = fields.find(key);
    return found == fields.end() ? none : found->second;
}

// Compares in upper case, so a file that is copied and later written again under another spelling
// gets one entry, at its first place in the order.
void note_written(const std::string& path)
{
    const std::string dos_path = upper(path);
    for (const std::string& p : written) {
        if (p == dos_path) {
            return;
        }
    }
    written.push_back(dos_path);
}

// A DOS path as the dialog leaves it: upper case, no backslash at the end
// but the root's.
std::string normalised(const char* path)
{
    // The size test spares the root: "C:\QN\" loses its last backslash, but "C:\" has just three
    // characters and keeps it. Without a target the dialog's default C:\QN is taken.
    std::string text = upper(path != nullptr ? path : "C:\\QN");
    if (text.size() > 3 && text.back() == '\\') {
        text.pop_back();
    }
    return text;
}

// An empty host path counts as no folder. stat() follows symbolic links, so a link to a folder
// counts as one.
bool folder_there(const std::string& dos_path)
{
    const std::string folder = host_path(dos_path);
    struct stat info {};
    return !folder.empty() && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One finished report.
void take_report()
{
    const std::string& action = value("action");
    const std::string& outcome = value("outcome");
    // Whether the folder exists has to be asked at this report, before the installation can make
    // it. Later the answer would be yes in either case, and "created" could not be told from
    // "existing".
    if (stage == "welcome" && action == "install") {
        first_target = normalised(answers::take("target"));
        first_target_existed = folder_there(first_target);
    } else if (stage == "location" && outcome == "accepted") {
        source = upper(value("source"));
        target = upper(value("target"));
        // With C:\QN as first target and not there yet, accepting C:\QN gives "created". Accepting
        // D:\TOOLS gives "unknown", because nobody looked for that folder beforehand.
        folder_state = target != first_target ? "unknown" : first_target_existed ? "existing" : "created";
    } else if ((stage == "copy" || stage == "product") && action == "copy" && outcome == "copied") {
        // A packed file that is copied and deleted after its extraction is noted here as well. It
        // drops out in write_record(), where it can no longer be opened.
        note_written(value("to"));
    } else if (stage == "extract" && outcome == "extracted" && !value("member").empty() && !target.empty()) {
        note_written(joined(target, value("member")));
    } else if (stage == "product" && outcome == "written") {
        note_written(value("file"));
    } else if (stage == "autoexec" && (outcome == "created" || outcome == "edited")) {
        autoexec = upper(value("file"));
        autoexec_action = outcome;
        autoexec_backup = upper(value("backup"));
        old_path = value("old-path");
        new_path = value("new-path");
        qn_line = value("qn-line");
    }
}

std::string utc_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// ---- Reading back. ----

bool is_hex_digest(const std::string& text)
{
    if (text.size() != 64) {
        return false;
    }
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// One 8.3 name DOS can hold, and no device's name.
bool plain_name(const std::string& name)
{
    static const char* const devices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3",   "COM4",
                                          "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2",   "LPT3",
                                          "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CLOCK$", "CONFIG$"};
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    // Splits at the first dot, so "A.B.C" has the extension "B.C" and fails on its second dot.
    // "README." fails because a dot must be followed by an extension, and ".TXT" because its base
    // is empty.
    if (base.empty() || base.size() > 8 || extension.size() > 3 || extension.find('.') != std::string::npos ||
        (dot != std::string::npos && extension.empty())) {
        return false;
    }
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Lower case is refused, so callers with text from elsewhere pass it through upper()
        // first. A blank is refused too, which lets a file line be split at blanks.
        if (c != '.' && !((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("!#$%&'()-@^_`{}~", c))) {
            return false;
        }
        // strchr() also finds the terminating zero of its string, so a zero byte passes the test
        // above and is turned away here.
        if (u < 0x20) {
            return false;
        }
    }
    // Compares the base alone, since DOS takes a device's name for the device whatever its
    // extension: "NUL.TXT" is refused like "NUL".
    for (const char* device : devices) {
        if (base == device) {
            return false;
        }
    }
    return true;
}

// An absolute DOS path of plain names ("C:\QN\NOTES"; "C:\" alone when
// root may be it), no "." or "..", shorter than DOS allows.
bool plain_path(const std::string& path, bool root_allowed)
{
    if (path.size() < 3 || path.size() >= static_cast<std::size_t>(dos::MAXPATH) || path[0] < 'A' || path[0] > 'Z' ||
        path[1] != ':' || path[2] != '\\') {
        return false;
    }
    if (path.size() == 3) {
        return root_allowed;
    }
    // Walks the path one name at a time. In "C:\QN\NOTES" it checks "QN", then "NOTES", where no
    // further backslash ends the loop. A doubled or trailing backslash yields an empty name, which
    // plain_name() refuses.
    std::size_t from = 3;
    for (;;) {
        const std::size_t to = path.find('\\', from);
        if (!plain_name(path.substr(from, to - from))) {
            return false;
        }
        if (to == std::string::npos) {
            return true;
        }
        from = to + 1;
    }
}

// At most twelve digits are let through, so std::stoll can neither overflow nor meet a sign. The
// result is set even when it is over the limit; callers must go by the return value.
bool number(const std::string& text, long long limit, long long* result)
{
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *result = std::stoll(text);
    return *result <= limit;
}

// Checks only the shape: ten characters of digits and hyphens, eight of digits and colons. The
// values are kept as text and not read as a date.
bool stamp(const std::string& date, const std::string& time)
{
    return date.size() == 10 && time.size() == 8 && date.find_first_not_of("0123456789-") == std::string::npos &&
           time.find_first_not_of("0123456789:") == std::string::npos;
}

// The checks of one line; "" when it is good.
std::string check_line(record* r, const std::string& key, const std::string& rest)
{
    std::istringstream words(rest);
    if (key == "version") {
        r->version = rest;
    } else if (key == "time") {
        r->time = rest;
    } else if (key == "exit") {
        long long code = 0;
        if (!number(rest, 255, &code)) {
            return "the exit code is no number";
        }
        r->exit_code = static_cast<int>(code);
    } else if (key == "source") {
        r->source = rest;
    } else if (key == "target") {
        if (!plain_path(rest, true)) {
            return "the target is no plain DOS path";
        }
        r->target = rest;
    } else if (key == "folder") {
        if (rest != "created" && rest != "existing" && rest != "unknown") {
            return "folder takes created, existing or unknown";
        }
        r->folder = rest;
    } else if (key == "drive") {
        // "C /home/me/my dos" gives the letter C and the folder "/home/me/my dos". All after the
        // first blank belongs to the folder, so a folder's name may hold blanks.
        if (rest.size() < 3 || rest[0] < 'A' || rest[0] > 'Z' || rest[1] != ' ' || rest[2] != '/') {
            return "a drive is a letter and an absolute host folder";
        }
        r->drives.push_back({rest[0], rest.substr(2)});
    } else if (key == "file") {
        file_entry f;
        std::string size;
        if (!(words >> f.path >> size >> f.date >> f.time >> f.sha256) || !plain_path(f.path, false) ||
            !number(size, 1LL << 32, &f.size) || !stamp(f.date, f.time) || !is_hex_digest(f.sha256)) {
            return "a file line is a plain DOS path, a size, a date, a time and a SHA-256";
        }
        if (r->files.size() >= files_limit) {
            return "more files than an installation writes";
        }
        r->files.push_back(f);
    } else if (key == "autoexec") {
        if (!(words >> r->autoexec >> r->autoexec_action) ||
            (r->autoexec_action != "created" && r->autoexec_action != "edited")) {
            return "autoexec takes a path and created or edited";
        }
    } else if (key == "autoexec-before") {
        r->autoexec_before = rest;
    } else if (key == "autoexec-after") {
        r->autoexec_after = rest;
    } else if (key == "autoexec-backup") {
        r->autoexec_backup = rest;
    } else if (key == "autoexec-old-path") {
        r->autoexec_old_path = rest;
    } else if (key == "autoexec-new-path") {
        r->autoexec_new_path = rest;
    } else if (key == "autoexec-qn-line") {
        r->autoexec_qn_line = rest;
    } else if (key == "uninstalled") {
        r->uninstalled = rest;
    } else {
        return "unknown line " + key;
    }
    return "";
}

// What an installation writes, and only that: files in the target
// directory, AUTOEXEC.BAT and its backup in the root of one drive.
std::string check_whole(const record& r, bool digests = true)
{
    if (r.target.empty()) {
        return "no target";
    }
    // The backslash at the end of the prefix matters: for the target C:\QN it is "C:\QN\", so
    // "C:\QN2\A.TXT" does not match. A root target already ends in one. A further backslash after
    // the prefix would mean a subfolder and is refused.
    const std::string prefix = r.target.size() == 3 ? r.target : r.target + "\\";
    for (const file_entry& f : r.files) {
        if (f.path.compare(0, prefix.size(), prefix) != 0 || f.path.find('\\', prefix.size()) != std::string::npos) {
            return f.path + " is not in the target directory " + r.target;
        }
    }
    if (!r.autoexec.empty()) {
        const char drive = r.autoexec[0];
        if (r.autoexec != std::string(1, drive) + ":\\AUTOEXEC.BAT" || drive < 'A' || drive > 'Z') {
            return "the AUTOEXEC.BAT line names " + r.autoexec;
        }
        // A created AUTOEXEC.BAT has "none" for its earlier state. An edited one needs a digest of
        // the old text and, below, the backup in the root of the same drive.
        if (digests &&
            (!is_hex_digest(r.autoexec_after) || (r.autoexec_action == "created" && r.autoexec_before != "none"))) {
            return "the AUTOEXEC.BAT digests are not SHA-256";
        }
        if (r.autoexec_action == "edited" && ((digests && !is_hex_digest(r.autoexec_before)) ||
                                              r.autoexec_backup != std::string(1, drive) + ":\\AUTOEXEC.QN")) {
            return "the AUTOEXEC.BAT backup is not " + std::string(1, drive) + ":\\AUTOEXEC.QN";
        }
    }
    for (const drive_entry& d : r.drives) {
        for (char c : d.folder) {
            if (static_cast<unsigned char>(c) < 0x20) {
                return "a drive's folder holds a control character";
            }
        }
    }
    return "";
}

}  // namespace

void reset()
{
    on = false;
    stage.clear();
    fields.clear();
    source.clear();
    target.clear();
    written.clear();
    first_target.clear();
    first_target_existed = false;
    folder_state.clear();
    autoexec.clear();
    autoexec_action.clear();
    autoexec_backup.clear();
    old_path.clear();
    new_path.clear();
    qn_line.clear();
}

void start()
{
    reset();
    on = true;
}

bool gathering()
{
    return on;
}

// Opens a report. Fields given before any begin(), or after end(), are dropped by field(), since
// they would belong to no stage.
void begin(const char* name)
{
    if (!on) {
        return;
    }
    if (!stage.empty()) {
        end();  // a report begun before ends first
    }
    stage = name;
    fields.clear();
}

void field(const char* key, const char* text)
{
    if (on && !stage.empty()) {
        // A key given twice in one report keeps its last text, and a null text is stored as an
        // empty one.
        fields[key] = text != nullptr ? text : "";
    }
}

void end()
{
    // The fields are acted on only here, when the report is complete, so the order in which they
    // were given does not matter. stage and fields are cleared even when gathering is off.
    if (on && !stage.empty()) {
        take_report();
    }
    stage.clear();
    fields.clear();
}

// Reads the file through the DOS layer and returns its digest in hex, or "" when it cannot be
// opened or read. An empty file still has a digest, so "" stands for failure alone. details is
// filled only on success.
std::string dos_file_sha256(const std::string& dos_path, file_entry* details)
{
    const int handle = dos::open(dos_path.c_str(), dos::open_read_only | dos::open_binary);
    if (handle < 0) {
        return "";
    }
    sha256 digest;
    long long size = 0;
    static std::uint8_t chunk[32768];
    bool failed = false;
    for (;;) {
        const int n = dos::_read(handle, chunk, sizeof chunk);
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) {
            break;
        }
        digest.add(chunk, static_cast<std::size_t>(n));
        size += n;
    }
    dos::ftime when{};
    // getftime() stands first in the condition so that it is called in any case, and it needs the
    // handle still open. An earlier read error is kept by the second half.
    failed = dos::getftime(handle, &when) != 0 || failed;
    dos::close(handle);
    if (failed) {
        return "";
    }
    const std::string hex = digest.hex();
    if (details != nullptr) {
        char date[16];
        char time[16];
        // Unpacks the DOS date and time words. Date 23143 is 45 in the top seven bits, 3 in the
        // next four and 7 in the last five: 2025-03-07. Time 28079 is 13, 45 and 15, and the
        // seconds are stored halved: 13:45:30.
        std::snprintf(date, sizeof date, "%04u-%02u-%02u", 1980u + (when.ft_date >> 9), (when.ft_date >> 5) & 15u,
                      when.ft_date & 31u);
        std::snprintf(time, sizeof time, "%02u:%02u:%02u", when.ft_time >> 11, (when.ft_time >> 5) & 63u,
                      (when.ft_time & 31u) * 2);
        *details = {dos_path, size, date, time, hex};
    }
    return hex;
}

// A relative or empty XDG_STATE_HOME is passed over in favour of HOME, so the records never depend
// on the current folder. "" when neither is absolute; write_record() and list_installed() test for
// that before they use it.
std::string folder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (state != nullptr && *state == '/') {
        return std::string(state) + "/qninst";
    }
    if (home != nullptr && *home == '/') {
        return std::string(home) + "/.local/state/qninst";
    }
    return "";
}

// The host side of a drive: the image when one is mounted, otherwise its folder with symbolic
// links resolved. Resolving matters because path_for() hashes this text, and one folder reached by
// two names must lead to one record. "" when there is no such folder.
std::string drive_folder(char letter)
{
    const std::string image = drive_image(letter);
    if (!image.empty()) {
        return image;
    }
    const std::string root = host_path(std::string(1, letter) + ":\\");
    if (root.empty()) {
        return "";
    }
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(root, ec);
    if (ec || !std::filesystem::is_directory(canonical, ec)) {
        return "";
    }
    return canonical.string();
}

// The file name comes from the drive's host folder and the target together, so installing again
// into the same place finds the same record, while C:\QN on another host folder gets its own. The
// target goes in upper case, so c:\qn and C:\QN agree. Callers must have made sure that folder()
// is not empty.
std::string path_for(const std::string& folder_of_drive, const std::string& installed_target)
{
    sha256 key;
    const std::string text = folder_of_drive + '\n' + upper(installed_target);
    key.add(text.data(), text.size());
    return folder() + "/" + key.hex().substr(0, 24) + ".record";
}

// Writes the form that read() takes back: the header first, then one key and its value per line.
// Optional parts are left out rather than written empty, and the backup, path and qn-line keys
// appear only for an edited AUTOEXEC.BAT.
std::string text_of(const record& r)
{
    std::string text = "# qninst install record\nqninst-record 1\n";
    text += "version " + r.version + "\ntime " + r.time + "\nexit " + std::to_string(r.exit_code) + "\n";
    text += "source " + r.source + "\ntarget " + r.target + "\n";
    if (!r.folder.empty()) {
        text += "folder " + r.folder + "\n";
    }
    for (const drive_entry& d : r.drives) {
        text += "drive " + std::string(1, d.letter) + " " + d.folder + "\n";
    }
    for (const file_entry& f : r.files) {
        text += "file " + f.path + " " + std::to_string(f.size) + " " + f.date + " " + f.time + " " + f.sha256 + "\n";
    }
    if (!r.autoexec.empty()) {
        text += "autoexec " + r.autoexec + " " + r.autoexec_action + "\n";
        text += "autoexec-before " + r.autoexec_before + "\nautoexec-after " + r.autoexec_after + "\n";
        if (r.autoexec_action == "edited") {
            text += "autoexec-backup " + r.autoexec_backup + "\n";
            text += "autoexec-old-path " + r.autoexec_old_path + "\nautoexec-new-path " + r.autoexec_new_path + "\n";
            text += "autoexec-qn-line " + r.autoexec_qn_line + "\n";
        }
    }
    if (!r.uninstalled.empty()) {
        text += "uninstalled " + r.uninstalled + "\n";
    }
    return text;
}

namespace {

// A new installation into the same target takes over what the last one's
// record holds and this run did not write again: a file it kept, the
// AUTOEXEC.BAT edit it found already made.
void carry_over(const std::string& path, record* r)
{
    record earlier;
    std::string ignored;
    // An absent or unreadable record means there is nothing to take over; the new one is then
    // written as it stands.
    if (!read(path, &earlier, &ignored)) {
        return;
    }
    // A second run into C:\QN finds the folder there and says "existing". If the first run created
    // it, that has to survive, or the record would lose the fact that an installation made the
    // folder.
    if (earlier.folder == "created" || earlier.folder == "unknown") {
        r->folder = earlier.folder;  // the first installation made it, or may have
    }
    for (const file_entry& f : earlier.files) {
        bool again = false;
        for (const file_entry& g : r->files) {
            again = again || g.path == f.path;
        }
        // This run's entry wins over the earlier one for the same path, because its size, time and
        // digest describe the file as it is now.
        if (!again && r->files.size() < files_limit) {
            r->files.push_back(f);
        }
    }
    // Taken over as a whole or not at all: the digests, backup and paths describe one edit and
    // would be wrong mixed with another's.
    if (r->autoexec.empty() && !earlier.autoexec.empty()) {
        r->autoexec = earlier.autoexec;
        r->autoexec_action = earlier.autoexec_action;
        r->autoexec_before = earlier.autoexec_before;
        r->autoexec_after = earlier.autoexec_after;
        r->autoexec_backup = earlier.autoexec_backup;
        r->autoexec_old_path = earlier.autoexec_old_path;
        r->autoexec_new_path = earlier.autoexec_new_path;
        r->autoexec_qn_line = earlier.autoexec_qn_line;
        // The AUTOEXEC.BAT taken over may lie on a drive this run did not list. Its earlier drive
        // entry comes along then, but not a second one for the same letter.
        bool listed = false;
        for (const drive_entry& d : r->drives) {
            listed = listed || d.letter == r->autoexec[0];
        }
        for (const drive_entry& d : earlier.drives) {
            if (!listed && d.letter == r->autoexec[0]) {
                r->drives.push_back(d);
            }
        }
    }
}

// Turns what was gathered into a record file. True also when there is nothing to record: gathering
// was off, no target was accepted, or the target's drive has no folder or cannot be written.
bool write_record(int code, std::string* error)
{
    if (!on || target.empty()) {
        return true;  // nothing was installed
    }
    record r;
    r.version = QNINST_VERSION;
    r.time = utc_now();
    r.exit_code = code;
    r.source = source;
    r.target = target;
    r.folder = folder_state;
    const std::string target_folder = drive_folder(target[0]);
    bool writable = true;
    if (target_folder.empty() || (!drive_image(target[0], &writable).empty() && !writable)) {
        return true;  // an image mounted read only took nothing
    }
    r.drives.push_back({target[0], target_folder});
    for (const std::string& path : written) {
        file_entry f;
        // Hashes each file as it stands at the end of the run, not as it was when reported. A file
        // that is gone or unreadable by now gets no line.
        if (!dos_file_sha256(path, &f).empty()) {
            r.files.push_back(f);
        }
    }
    if (!autoexec.empty()) {
        r.autoexec = autoexec;
        r.autoexec_action = autoexec_action;
        r.autoexec_after = dos_file_sha256(autoexec);
        // The backup holds the text from before the edit, so its digest serves as the earlier
        // state of AUTOEXEC.BAT.
        r.autoexec_before = autoexec_action == "created" ? "none" : dos_file_sha256(autoexec_backup);
        r.autoexec_backup = autoexec_backup;
        r.autoexec_old_path = old_path;
        r.autoexec_new_path = new_path;
        r.autoexec_qn_line = qn_line;
        const std::string boot_folder = drive_folder(autoexec[0]);
        if (autoexec[0] != target[0] && !boot_folder.empty()) {
            r.drives.push_back({autoexec[0], boot_folder});
        }
        if (r.autoexec_after.empty() || r.autoexec_before.empty()) {
            // Clearing the path is enough to drop the whole entry, since text_of() tests it before
            // it writes any of the autoexec lines. It also lets carry_over() bring in the edit of
            // an earlier record.
            r.autoexec.clear();  // gone again: nothing to undo
        }
    }
    const std::string dir = folder();
    if (dir.empty()) {
        *error = "neither XDG_STATE_HOME nor HOME names a folder";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        *error = dir + ": " + ec.message();
        return false;
    }
    const std::string path = path_for(target_folder, target);
    // Must come before the replacement below, because both use the same path and the old record is
    // gone afterwards.
    carry_over(path, &r);
    if (!internal::replace_host_file(path, text_of(r), error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

}  // namespace

// A record that cannot be written is reported on standard error and by the return value; the
// caller decides what that means for the run.
bool finish(int code)
{
    std::string reason;
    if (!write_record(code, &reason)) {
        std::fprintf(stderr, "qninst: the install record: %s\n", reason.c_str());
        return false;
    }
    return true;
}

namespace {

// The whole text of a plain file of at most limit bytes; false with why.
bool read_whole(const std::string& path, std::size_t limit, const char* too_large, std::string* text,
                std::string* error)
{
    struct stat info {};
    // lstat() does not follow symbolic links, so a link is refused as not a regular file, even one
    // that leads to a record.
    if (::lstat(path.c_str(), &info) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = "not a regular file";
        return false;
    }
    if (static_cast<unsigned long long>(info.st_size) > limit) {
        *error = too_large;
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    // Asks for one byte more than the limit. A file that grew after its size was checked then
    // fills that byte and is refused below, instead of being cut off and taken for complete.
    text->assign(limit + 1, '\0');
    text->resize(std::fread(text->data(), 1, text->size(), file));
    std::fclose(file);
    if (text->size() > limit) {
        *error = too_large;
        return false;
    }
    return true;
}

}  // namespace

// Refuses the record at the first bad line and names that line. r is cleared and filled as the
// lines are read, so after false it may hold part of a record and must not be used.
bool read(const std::string& path, record* r, std::string* error)
{
    std::string text;
    if (!read_whole(path, record_limit, "larger than a record can be", &text, error)) {
        return false;
    }
    *r = record{};
    std::istringstream lines(text);
    std::string line;
    int number_of_line = 0;
    bool header = false;
    while (std::getline(lines, line)) {
        // Counted before comments and empty lines are skipped, so the number in a message is the
        // one an editor shows.
        ++number_of_line;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
        std::string problem;
        // The first line that is neither empty nor a comment must be the header with its format
        // number. Until it is seen, no other key is looked at.
        if (!header) {
            problem = line == "qninst-record 1" ? "" : "not a qninst install record";
            header = problem.empty();
        } else {
            problem = check_line(r, key, rest);
        }
        if (!problem.empty()) {
            *error = "line " + std::to_string(number_of_line) + ": " + problem;
            return false;
        }
    }
    // Without a header here the file was empty or held nothing but comments.
    const std::string problem = header ? check_whole(*r) : "not a qninst install record";
    if (!problem.empty()) {
        *error = problem;
        return false;
    }
    return true;
}

namespace {

constexpr std::size_t log_limit = 1024 * 1024;

// The fields of one install log line, key=value each, a value with a blank,
// a quote or '=' in quotes (a quote inside written twice); false when the
// line is not written so.
bool log_fields(const std::string& line, std::map<std::string, std::string>* out)
{
    out->clear();
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t equals = line.find('=', at);
        if (equals == std::string::npos || equals == at) {
            return false;
        }
        const std::string key = line.substr(at, equals - at);
        if (key.find_first_of(" \"") != std::string::npos) {
            return false;
        }
        std::string text;
        at = equals + 1;
        if (at < line.size() && line[at] == '"') {
            for (++at;; ++at) {
                if (at >= line.size()) {
                    return false;
                }
                if (line[at] == '"') {
                    // Two quotes in a row stand for one. This steps onto the second, and the
                    // loop's own step moves past it; a single quote ends the value.
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        text += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                text += line[at];
            }
        } else {
            const std::size_t blank = line.find(' ', at);
            text = line.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
            at = blank == std::string::npos ? line.size() : blank;
        }
        // Catches text right after a closing quote, as in a="b"c.
        if (at < line.size() && line[at] != ' ') {
            return false;
        }
        (*out)[key] = text;
        at = at < line.size() ? at + 1 : at;
    }
    return !out->empty();
}

// A file the log shows written, its size as the log gives it (-1: none).
std::string log_file(record* r, const std::string& path, const std::string& size)
{
    file_entry f;
    f.path = upper(path);
    f.size = -1;
    if (!plain_path(f.path, false)) {
        return "the file " + f.path + " is no plain DOS path";
    }
    if (!size.empty() && !number(size, 1LL << 32, &f.size)) {
        return "the size of " + f.path + " is no number";
    }
    // A later line for the same file replaces the earlier one with its size. A file copied with a
    // size and then written by the product stage, which gives none, ends with -1.
    for (file_entry& g : r->files) {
        if (g.path == f.path) {
            g = f;
            return "";
        }
    }
    if (r->files.size() >= files_limit) {
        return "more files than an installation writes";
    }
    r->files.push_back(f);
    return "";
}

void forget_file(record* r, const std::string& path)
{
    const std::string name = upper(path);
    r->files.erase(
        std::remove_if(r->files.begin(), r->files.end(), [&](const file_entry& f) { return f.path == name; }),
        r->files.end());
}

// One line of the log taken into r; "" when it is good.
std::string take_log_line(record* r, const std::map<std::string, std::string>& f)
{
    auto get = [&](const char* key) {
        const auto found = f.find(key);
        return found == f.end() ? std::string() : found->second;
    };
    const std::string kind = get("stage"), action = get("action"), outcome = get("outcome");
    if (get("dry-run") == "yes") {
        return "the log is of a dry run, which installed nothing";
    }
    if (kind == "start") {
        r->version = get("version");
    } else if (kind == "location" && outcome == "accepted") {
        r->source = upper(get("source"));
        r->target = upper(get("target"));
        if (!plain_path(r->target, true)) {
            return "the target is no plain DOS path";
        }
    } else if ((kind == "copy" || kind == "product") && action == "copy" && outcome == "copied") {
        return log_file(r, get("to"), get("size"));
    } else if (kind == "extract" && outcome == "extracted") {
        if (r->target.empty() || !plain_name(upper(get("member")))) {
            return "an extraction without a target or with a member that is no plain name";
        }
        // The packed file was listed when it was copied. It is dropped before the member is added,
        // so a member with the very same path would stay listed.
        if (get("packed-file") == "deleted") {
            forget_file(r, get("file"));
        }
        return log_file(r, joined(r->target, upper(get("member"))), get("unpacked"));
    } else if (kind == "product" && outcome == "written") {
        return log_file(r, get("file"), "");
    } else if (kind == "autoexec" && (outcome == "created" || outcome == "edited")) {
        r->autoexec = upper(get("file"));
        r->autoexec_action = outcome;
        r->autoexec_backup = upper(get("backup"));
        r->autoexec_old_path = get("old-path");
        r->autoexec_new_path = get("new-path");
        r->autoexec_qn_line = get("qn-line");
    } else if (kind == "exit") {
        long long code = 0;
        if (!number(get("code"), 255, &code)) {
            return "the exit code is no number";
        }
        r->exit_code = static_cast<int>(code);
    }
    return "";
}

}  // namespace

// Rebuilds a record from an install log where no digests or file times are to be had. Unlike
// read(), it accepts no empty lines or comments: each line needs the fields t and stage, and the
// first must be the start stage. r is to be used only after true.
bool read_log(const std::string& path, record* r, std::string* error)
{
    std::string text;
    if (!read_whole(path, log_limit, "larger than an install log can be", &text, error)) {
        return false;
    }
    *r = record{};
    r->folder = "unknown";  // the log does not say
    std::istringstream lines(text);
    std::string line;
    int number_of_line = 0;
    std::map<std::string, std::string> fields_of_line;
    while (std::getline(lines, line)) {
        ++number_of_line;
        std::string problem;
        if (!log_fields(line, &fields_of_line) || fields_of_line.count("t") == 0 ||
            fields_of_line.count("stage") == 0) {
            problem = "not a line of an install log";
        } else if (number_of_line == 1 && fields_of_line["stage"] != "start") {
            problem = "not a qninst install log";
        } else {
            problem = take_log_line(r, fields_of_line);
        }
        if (!problem.empty()) {
            *error = "line " + std::to_string(number_of_line) + ": " + problem;
            return false;
        }
    }
    if (number_of_line == 0) {
        *error = "not a qninst install log";
        return false;
    }
    // Tested ahead of check_whole() for a clearer message. The letters taken from the target below
    // rely on it not being empty.
    if (r->target.empty()) {
        *error = "the log shows no installation";
        return false;
    }
    const std::string problem = check_whole(*r, false);
    if (!problem.empty()) {
        *error = problem;
        return false;
    }
    // The drives' folders come from what is mounted now. For D:\QN with C:\AUTOEXEC.BAT this adds
    // D and C; with both on C, or without an AUTOEXEC.BAT, the second turn finds the letter
    // listed. A drive with no folder is entered with an empty one.
    for (char letter : {r->target[0], r->autoexec.empty() ? r->target[0] : r->autoexec[0]}) {
        bool listed = false;
        for (const drive_entry& d : r->drives) {
            listed = listed || d.letter == letter;
        }
        if (!listed) {
            r->drives.push_back({letter, drive_folder(letter)});
        }
    }
    return true;
}

// Prints one line per record: target, drive, time and state. A bad record is reported and makes
// the result 1, but the others are still listed. No folder of records means nothing installed,
// which is no error.
int list_installed()
{
    const std::string dir = folder();
    std::error_code ec;
    if (dir.empty() || !std::filesystem::is_directory(dir, ec)) {
        return 0;
    }
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().extension() == ".record") {
            paths.push_back(entry.path().string());
        }
    }
    // A directory is read in no set order; sorting keeps the list the same from run to run.
    std::sort(paths.begin(), paths.end());
    int status = 0;
    for (const std::string& path : paths) {
        record r;
        std::string error;
        if (!read(path, &r, &error)) {
            if (!std::filesystem::exists(path, ec)) {
                continue;  // uninstalled meanwhile
            }
            std::fprintf(stderr, "qninst: --installed: %s: %s\n", path.c_str(), error.c_str());
            status = 1;
            continue;
        }
        std::string drive;
        for (const drive_entry& d : r.drives) {
            if (d.letter == r.target[0]) {
                drive = std::string(1, d.letter) + "=" + d.folder;
            }
        }
        // An uninstall that was begun outranks the exit code, so such a record never shows as
        // "installed".
        const char* state = !r.uninstalled.empty() ? "partly-uninstalled"
                            : r.exit_code == 0     ? "installed"
                                                   : "incomplete";
        std::printf("%s %s %s %s\n", r.target.c_str(), drive.c_str(), r.time.c_str(), state);
    }
    return status;
}

// Tells whether the file can be opened for reading, by opening it; the handle is given back at
// once.
bool dos_file_opens(const std::string& dos_path)
{
    const int handle = dos::open(dos_path.c_str(), dos::open_read_only | dos::open_binary);
    if (handle < 0) {
        return false;
    }
    dos::close(handle);
    return true;
}

}  // namespace host::install_record
