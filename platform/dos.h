// DOS, keyboard and console services. The installer calls these and never
// the host's own file, console or process functions. Drives are host
// folders mounted as DOS drives; paths are DOS paths (optional drive letter,
// backslashes, names matched case-insensitively, "." and ".."). No DOS path
// reaches outside the folder its drive is mounted on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

constexpr int MAXPATH = 80;  // a full DOS path with drive and NUL
constexpr int MAXDIR = 66;   // a directory as getcurdir reports it, with NUL

// ---- Drives and directories. Drive numbers count 0 = A: unless said. ----

// Current drive number (0 = A:).
int getdisk();
// Selects a drive; a drive that is not mounted leaves the current drive as
// it was. Returns the number of drive letters (26).
int setdisk(int drive);
// Current directory of a drive (0 = current drive, 1 = A:) without drive and
// leading backslash, empty at the root, into a buffer of MAXDIR bytes.
// 0 on success, -1 when the drive does not exist.
int getcurdir(int drive, char* directory);
// 0 on success, -1 on failure. chdir changes the current directory of the
// drive the path names (or of the current drive), not the current drive.
// mkdir creates one level. unlink deletes a file; it fails on a read-only
// file, a directory or a missing file.
int chdir(const char* path);
int mkdir(const char* path);
int unlink(const char* path);
// Full DOS path ("C:\UTIL\JUMP.BAT") of the first file of that name in the
// current directory, then in each directory of the DOS PATH, in order;
// nullptr when none. The result lives in a static buffer.
const char* searchpath(const char* file);

// ---- Handle-level files. The flag values are those of DOS; the names
// differ from the host's own O_ and S_ macros so that both can be seen. ----

constexpr int open_read_only = 0x0001;
constexpr int open_write_only = 0x0002;
constexpr int open_read_write = 0x0004;
constexpr int open_create = 0x0100;
constexpr int open_truncate = 0x0200;
constexpr int open_exclusive = 0x0400;
constexpr int open_text = 0x4000;
constexpr int open_binary = 0x8000;
constexpr unsigned mode_write = 0x0080;
constexpr unsigned mode_read = 0x0100;

// Opens a file; with open_create the file is created when missing
// (read-only when mode lacks mode_write). Opening a read-only file for writing fails.
// A handle (>= 0) or -1.
int open(const char* path, int access, unsigned mode = mode_read | mode_write);
// Bytes read, 0 at end of file, -1 on error.
int _read(int handle, void* buffer, unsigned count);
// Bytes written, fewer when the drive is full, -1 on error.
int _write(int handle, const void* buffer, unsigned count);
int close(int handle);
// Size in bytes of an open file, -1 on error.
long filelength(int handle);

// The DOS date and time words of a file. ft_time: hours << 11 | minutes << 5
// | seconds / 2; ft_date: (year - 1980) << 9 | month << 5 | day.
struct ftime {
    std::uint16_t ft_time;
    std::uint16_t ft_date;
};
// 0 on success, -1 on error. A time set on a handle is the file's time from
// then on, also after the handle is closed.
int getftime(int handle, ftime* stamp);
int setftime(int handle, const ftime* stamp);

// ---- Streams. Modes "r" and "w" are text (CR LF on disk is LF in memory,
// a Ctrl-Z ends input; LF is written as CR LF), "rb" and "wb" binary. ----

struct FILE;

FILE* fopen(const char* path, const char* mode);
// 0, or -1 (EOF) when data could not be written out (a full drive).
int fclose(FILE* stream);
// At most size - 1 characters, up to and including a line end.
char* fgets(char* buffer, int size, FILE* stream);
int fgetc(FILE* stream);  // a byte, or -1 (EOF)
int fputc(int c, FILE* stream);
int fputs(const char* text, FILE* stream);
std::size_t fread(void* buffer, std::size_t size, std::size_t count, FILE* stream);
std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count, FILE* stream);
// whence 0 from the start, 1 from the current position, 2 from the end.
int fseek(FILE* stream, long offset, int whence);
int fprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int feof(FILE* stream);
int ferror(FILE* stream);

// ---- What the host adds to DOS: whole replacement, free space, identity. ----

// An open that writes a file from its start (open with open_truncate, open
// with open_create of a file that is not there, fopen "w" and "wb") writes
// into a temporary file beside the destination, under a name DOS cannot
// see. close (fclose) puts it in the destination's place in one step, once
// everything written went out; every other open sees the old file (or none)
// until then. After a failed or short write, or a close that cannot write
// the rest out, nothing replaces the destination and close returns -1.
// The new file's data reaches the disk before it takes the name, and the
// folder once more as the run ends: a crash of the program or of the
// machine leaves the old file or the new one, never a cut one.
//
// discard (fdiscard) closes such a handle (stream) without replacing
// anything: the destination is exactly as it was before the open, a file
// created by the open is not there, and what the stream still buffered is
// dropped. On a handle (stream) that writes in place it is a close
// (fclose, with its result). 0, or -1 when there is no such open handle.
int discard(int handle);
int fdiscard(FILE* stream);

// Bytes free on a drive (0 = current drive, 1 = A:): what the drive's
// emulated limit leaves, or else what the host folder's file system has
// free. -1 when the drive is not mounted.
long long diskfree(int drive);

// 1 when both paths name one existing file (the same host file, also
// through a hard or symbolic link), 0 otherwise.
int samefile(const char* path_1, const char* path_2);

// Why the last call that failed failed, as the host sees it: one line that
// names the DOS path or drive ("C:\GAMES does not exist: DOS makes one
// level of folders at a time", "drive Q: is not mounted"). Set by every
// failure of setdisk, getcurdir, chdir and mkdir, by any call given a
// path that leads nowhere (an unmounted drive, a name DOS cannot hold, a
// directory missing on the way), and by a write that fails or falls short
// and a close that cannot put a written file in place ("drive C: is full",
// "drive C: No space left on device"); "" before any failure. The text
// stays valid until the next failure.
const char* failure_reason();
// One line on the host's standard error, "qninst: " and the text: the
// host-side reason behind a screen's text, for whoever runs the program.
// The screen keeps its own text.
void explain(const char* text);

// ---- Memory and characters. ----

void* malloc(std::size_t size);  // nullptr when memory is exhausted
void free(void* block);
void movmem(const void* source, void* destination, unsigned count);  // may overlap
int toupper(int c);                                                  // only a to z change
int isalpha(int c);                                                  // only A to Z and a to z
char* strupr(char* text);

// ---- Keyboard, time and console. ----

int kbhit();  // non-zero when a key is waiting
int getch();  // one key without echo; an extended key gives 0, then its scan code
void delay(unsigned milliseconds);
void sleep(unsigned seconds);
void clrscr();
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Flushes and closes open streams, leaves the screen and ends the process.
[[noreturn]] void exit(int code);

// ---- Software interrupts: the mouse driver (33h) and DOS function 35h. ----

struct WORDREGS {
    std::uint16_t ax, bx, cx, dx, si, di, cflag, flags;
};
struct BYTEREGS {
    std::uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};
union REGS {
    WORDREGS x;
    BYTEREGS h;
};
struct SREGS {
    std::uint16_t es, cs, ss, ds;
};

// Interrupt 33h with AX..DX; other interrupts do nothing. Returns out->x.ax.
int int86(int number, REGS* in, REGS* out);
// Interrupt 21h; only function 35h (get interrupt vector) is served: for
// AL = 33h, ES:BX is the mouse driver's entry, 0:0 when there is no mouse.
int intdosx(REGS* in, REGS* out, SREGS* segments);

}  // namespace dos
