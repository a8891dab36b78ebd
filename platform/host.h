// The emulated machine behind the graphics and DOS services: which folders
// are mounted as drives, which display adapter shows the screen, where the
// keys and mouse movements come from, and how the process ends. Only the
// program's start-up code and the tests use this header; the installer's
// own code never does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// ---- The machine as a whole. ----

// Everything back to power-on: no drives mounted, A: current, empty DOS
// PATH, virtual clock at 0, no queued input, a two-button mouse, the
// headless adapter, no screenshot on exit, exit ends the process. Tests call
// it before each case.
void reset();
// The DOS file services alone back to power-on: no drives mounted, A:
// current, empty PATH, every handle and stream dropped. For programs that
// use nothing else (qnpack), which link the file services alone.
void reset_files();

// Parses the emulator's command line (see --help), sets the machine up and
// runs the installer's entry point. Returns the process exit code for the
// paths that end before the entry runs (2 for a bad option, 1 when --demo
// finds no demo to mount, 0 for --help and --version); the entry itself
// never returns. distribution names the files of a distribution: when A: is
// the default drive (the current folder) and holds none of them, a one-line
// hint goes to standard error before the entry runs.
int run(int argc, char** argv, void (*entry)(), const char* const* distribution = nullptr, int distribution_files = 0);

// ---- Drives. ----

// Mounts host_dir as drive letter (A to Z). free_bytes < 0: the drive's free
// space is unlimited; otherwise writes fail once that many more bytes would
// be on it (emulating a drive that fills up). false with a one-line reason.
// The free space counts what files written through the DOS services grow
// by; deleting a file, or opening it to be written from its start, gives
// its bytes back (taken again when nothing replaces it; for a symbolic link
// its own bytes, not its target's). A handle write
// that does not fit writes what fits and returns the short count; a stream
// whose buffered data does not fit sets its error flag, and fwrite returns
// short or fclose returns -1 (EOF). The folder is held open from here on:
// every DOS path resolves beneath it. Mounting reads nothing beneath the
// folder: leftovers of killed writers are removed only in a folder that is
// written in (see platform/host/dos/temporary_files.h).
// When host_dir is a regular file, it is a FAT12, FAT16 or FAT32 disk image
// (or a fixed VHD image) mounted read only (partition 0: a raw volume or the
// first FAT partition; 1 to 4: that entry of its partition table); free_bytes
// is then not used and the drive has no free space. Mounted writable, the
// image is locked for the run and takes changes; its free clusters, and
// free_bytes when >= 0, limit what it takes.
bool mount(char letter, const std::string& host_dir, long long free_bytes, std::string* error, int partition = 0,
           bool writable = false);
// The DOS drive and directory current at start ("C:\INSTALL").
bool set_start(const std::string& dos_path, std::string* error);
// The DOS environment's PATH ("C:\DOS;C:\UTIL").
void set_dos_path(const std::string& value);
// The host path a DOS path resolves to, for tests; "" when it resolves to
// nothing (an unmounted drive, an impossible name, a link that leads out of
// the drive or dangles).
std::string host_path(const std::string& dos_path);
// For tests: after count more successful allocations, dos::malloc returns
// nullptr; -1 (as after reset) never.
void fail_allocations_after(long count);
// For tests: after that many more bytes, the handle being read fails
// every further dos::_read (and so every stream read) with -1 until it is
// closed; files opened later read well. -1 (as after reset): never.
void fail_reads_after(long long bytes);

// ---- Display and input. ----

enum class adapter { headless, window };
void use_adapter(adapter kind);
// Window adapter only: a whole scale factor (0 = fit the desktop) and the
// 4:3 aspect correction of an EGA monitor.
void set_window_options(int scale, bool aspect_correction);
// false: no pointing device, the mouse interrupt vector is null.
void set_mouse_present(bool present);

// Queues a script of input commands (one a line: key TEXT, move X Y,
// down [left|right|middle], up [...], click X Y [MS], wait MS, shot FILE.png,
// # comment). Times are virtual milliseconds counted from the moment the
// script is queued. false with "line N: reason" when a line is bad; then
// nothing is queued.
bool queue_script(const std::string& text, std::string* error);
// Queues the characters of text ({Enter}, {Esc}, {F1} ... as in key lines).
bool queue_keys(const std::string& text, std::string* error);
// Virtual milliseconds since reset (headless), real ones in the window.
std::uint64_t now_ms();

// ---- The screen, for tests and screenshots. ----

int pixel(int x, int y);            // palette index, -1 outside the screen
const std::uint8_t* framebuffer();  // 640 x 350 palette indices, row by row
bool pointer_shown();               // the mouse driver's counter says visible
int pointer_x();
int pointer_y();
// 640 x 350 indexed PNG with the EGA palette.
bool write_png(const std::string& path, std::string* error);
// Reads a screenshot back: 640 x 350 palette indices row by row, and the
// palette as r, g, b bytes when asked for. false with a one-line reason.
bool read_png(const std::string& path, std::vector<std::uint8_t>* pixels, std::string* error,
              std::vector<std::uint8_t>* palette = nullptr);
// Written as the program ends, before graphics mode is left.
void set_exit_shot(const std::string& path);

// ---- Answers given up front, and the install log. ----

// The answer to a question of the installer's screens: "target" or
// "source" (a DOS path as it would be typed, at most 79 characters),
// "autoexec" ("yes" or "no"), "boot-drive" (a letter, with or without
// its colon). false with the reason when the question takes no such value.
// Once any answer is set, the run is answered: no screen waits for input.
bool set_answer(const std::string& question, const std::string& value, std::string* error);
bool answer_set(const std::string& question);
// An answers file's text: "name value" lines as set_answer takes them,
// "#" comments and blank lines. An answer already set stands over the
// file's. false with "line N: reason" for a bad line; nothing is set then.
bool read_answers(const std::string& text, std::string* error);
// Where the answers the screens noted are written as the run ends, one
// "name value" line each after a comment with the version ("" = nowhere).
void set_save_answers(const std::string& path);
// Starts the install log (see platform/action_log.h) at the end of the
// file path, "-" for standard error; false with the reason.
bool open_log(const std::string& path, std::string* error);

// Records the input that reaches the machine from here on as a script
// (see host/input/input_record.h), written to path as the run ends; false
// with the reason when path's folder cannot take it.
bool record_input(const std::string& path, std::string* error);

// ---- Checks beside the installation. ----

// The check that --check-source runs (source and target as answered, or
// nullptr for the defaults; 0 when the distribution is sound, 1 after one
// line per problem on standard output). Set by the program before run;
// without one the option is refused.
void set_source_check(int (*check)(const char* source, const char* target));

// ---- Ending. ----

// What dos::exit throws instead of ending the process, once a test asked
// for it with set_exit_throws(true).
struct exit_request {
    int code;
};
void set_exit_throws(bool throws);

// Standard output of dos::printf, kept for a test instead of written out
// once capture is on.
void capture_console(bool on);
std::string take_console();
// The rows of the 80 x 25 text screen a window shows as the run ends (what
// printf wrote, and the message of a box that ended a failed run), each
// without its trailing blanks, the blank rows below the last written left
// out.
std::vector<std::string> closing_text_rows();

}  // namespace host
