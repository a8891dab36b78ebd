// The install record: what a run that installed wrote, kept on the host
// under $XDG_STATE_HOME/qninst/ (~/.local/state/qninst/), one file per
// installation, keyed by the host folder (or disk image) of the target's
// drive and the target. It is gathered from the same reports that the install log gets
// (platform/action_log.h), and read back by --installed and --uninstall.
//
// The format, one item a line, fields between single blanks, the last
// field of a line taking the rest of it:
//   qninst-record 1
//   version 3.1.0
//   time 2026-12-21T11:50:00Z           (UTC, as the run ended)
//   exit 0
//   source A:\ (as accepted)
//   target C:\QN
//   folder created                     (or existing, or unknown: the target
//                                       typed was not the one first shown)
//   drive C /home/user/dos/c            (each drive the record touches: its
//                                       folder, or its image, as
//                                       /home/user/dos/c.img,partition=2)
//   file C:\QN\NOTES 10240 1993-06-01 12:00:04 SHA-256
//   autoexec C:\AUTOEXEC.BAT edited      (or created)
//   autoexec-before SHA-256              (none when it was created)
//   autoexec-after SHA-256
//   autoexec-backup C:\AUTOEXEC.QN
//   autoexec-old-path path c:\dos        (the first PATH line before)
//   autoexec-new-path PATH C:\QN;C:\DOS  (and after)
//   autoexec-qn-line added               (or kept)
//   uninstalled 2026-12-21T12:00:00Z kept 1   (after an uninstall that kept some)
// Lines starting with # are comments.
#pragma once

#include <string>
#include <vector>

namespace host::install_record {

// Gathering: off after reset (in-process tests write no record); the
// program's command line turns it on.
void reset();
void start();
bool gathering();
// The reports, as action_log gets them.
void begin(const char* stage);
void field(const char* key, const char* value);
void end();
// As the run ends (the files written out): when the run installed
// anything, the record is written, replaced whole. false when it could not
// be, which is said on standard error.
bool finish(int code);

struct file_entry {
    std::string path;        // DOS path
    long long size;          // -1: not known (from an install log)
    std::string date, time;  // DOS date and time, 1993-06-01 12:00:04
    std::string sha256;      // "": not known (from an install log)
};

struct drive_entry {
    char letter;
    std::string folder;
};

struct record {
    std::string version, time, source, target;
    std::string folder;  // the target's: created, existing, unknown
    int exit_code = -1;
    std::vector<drive_entry> drives;
    std::vector<file_entry> files;
    std::string autoexec, autoexec_action, autoexec_before, autoexec_after, autoexec_backup;
    std::string autoexec_old_path, autoexec_new_path, autoexec_qn_line;
    std::string uninstalled;  // the uninstall line's fields, "" when none
};

// The folder of the records ("" when neither XDG_STATE_HOME nor HOME is
// set), and the file of one installation in it.
std::string folder();
std::string path_for(const std::string& drive_folder, const std::string& target);
// The canonical host folder of a mounted drive, or for a drive mounted
// from a disk image the image's canonical path (",partition=N" after it
// when a partition was asked for): what a record keys a drive by. "" when
// the drive is not mounted.
std::string drive_folder(char letter);
// Reads a record: its text must be one (at most 64 KiB, every line known,
// every DOS path a plain path of 8.3 names inside what an installation
// writes); false with "line N: reason" otherwise, and nothing of it is to
// be followed.
bool read(const std::string& path, record* r, std::string* error);
// An install log (platform/action_log.h) taken as a record: the files it
// shows written with the sizes it gives (a product file without one), no
// digests, the folder unknown, the drives as mounted now. Its paths are
// checked as a record's are; false with "line N: reason" otherwise.
bool read_log(const std::string& path, record* r, std::string* error);
// The text of a record, as written.
std::string text_of(const record& r);
// The SHA-256 of a file read through the DOS layer, "" when it cannot be
// read; its size and DOS date and time too when asked.
std::string dos_file_sha256(const std::string& dos_path, file_entry* details = nullptr);
// Whether a file opens for reading through the DOS layer.
bool dos_file_opens(const std::string& dos_path);

// --installed: one line per record (target, drive, date, state); 0, or 1
// when a record could not be read.
int list_installed();

}  // namespace host::install_record
