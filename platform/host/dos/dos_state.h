// State shared by the DOS file services of the host layer: the drive table,
// the handle table, the stream records and the resolution of DOS paths to
// host paths; the one record of the services, which each of their units
// reads and changes. What they ask of the host's file system is in
// dos_host_files.h. Only the DOS file services and the drive kinds behind
// them (drive_ops.h) include this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/dos/checkpoint.h"
#include "platform/host/dos/dos_host_files.h"
#include "platform/host/dos/replacing_file.h"

namespace host::dos_state {

constexpr int drive_count = 26;
// Longest directory DOS keeps: without drive and leading backslash.
constexpr std::size_t max_directory_length = 63;

struct drive_ops;

struct drive {
    bool mounted;
    const drive_ops* ops;              // what the drive's kind does (drive_ops.h)
    std::string root;                  // a folder drive's canonical host folder
    int root_fd;                       // the folder, opened as a path: every host call starts here
    std::vector<std::string> current;  // current directory, DOS names from the root
    long long free_left;               // bytes the drive may still grow by; < 0 unlimited
};

extern drive drives[drive_count];
extern int current_drive;
extern std::string dos_path_variable;

// Why the last call that failed failed (dos::failure_reason), naming the
// DOS path; missing_directory when a directory on the way to the path's
// last name is not there.
extern std::string failure;
extern bool failure_missing_directory;
// Failures so far: a caller can tell whether a drive's operation gave its
// own reason.
extern unsigned long failure_count;
void fail(const std::string& reason, bool missing_directory = false);
// "drive C:", as a reason names a drive.
std::string drive_name(int drive_number);
// What a reason adds to the DOS path of a link that leads out of its drive,
// nowhere or in a loop.
inline constexpr char leads_nowhere[] = ": a link that leads out of the drive, nowhere or in a loop";

// A DOS path resolved against the drive table. Host paths relative to the
// drive's root hold no link and no "..": links inside the mounted folder
// are already followed. A final name that is a link leading out of the
// folder, dangling or looping does not exist (is_link tells that the entry
// is there, for a write to replace).
struct resolved {
    int drive;
    std::vector<std::string> names;  // DOS names (upper case) from the drive's root
    std::string host;                // host path: the entry found, or the one to create
    std::string folder;              // relative host path of the folder holding the entry
    std::string entry;               // the entry's host name in it ("" for the root itself)
    std::string target;              // relative host path of what the entry is, links followed
    bool exists;
    bool is_directory;
    bool is_link;  // the entry itself is a symbolic link
};

// Resolves a DOS path. Every directory above the final name must exist; the
// final name may be missing. false for an unmounted drive, a name DOS could
// not hold or a device name, a missing directory on the way, a directory
// path longer than DOS keeps, or an entry leading outside the mounted folder;
// the failure says which.
bool resolve(const char* dos_path, resolved* out);
// The directory names joined with backslashes, as getcurdir reports them,
// or with another separator.
std::string joined(const std::vector<std::string>& names, char separator = '\\');
// A name in upper case, as DOS spells it.
std::string dos_upper(const std::string& name);
// "C:\DIR\NAME" for a drive and its names.
std::string full_dos_path(int drive, const std::vector<std::string>& names);

// ---- Handles. ----

constexpr int handle_count = 20;
constexpr int first_free_handle = 5;  // 0 to 4 are DOS's standard devices

struct handle {
    bool open;
    const drive_ops* ops;  // of the drive the file is on
    int file;              // the drive kind's number for the open file: on a folder, its host descriptor
    int drive;
    bool can_read;
    bool can_write;
    bool stamped;  // a date and time set through this handle, applied again at close
    dos::ftime stamp;
    // A handle that writes a file from its start writes a temporary file in
    // the destination's folder, which close puts in the destination's place.
    bool replacing;
    host::replacing_file writer;    // that temporary file (file is its descriptor)
    host::replace_kind in_the_way;  // what close may find at the destination
    bool failed;                    // a write came back short or failed: close replaces nothing
    long long given_back;           // the old file's bytes, counted as free since the open
    // Where the descriptor stands, kept by every read, write and seek through
    // the handle; and a replacing handle's file size (its temporary file is
    // written by nothing else), so that writes need no seek and no stat.
    long long position;
    long long size;
};

extern handle handles[handle_count];

// The open handle with that number, nullptr when there is none.
handle* find_handle(int number);
// Writes through a handle, charging the drive's free space for the growth
// of the file; short when the drive is full. -1 on a host error. Either
// marks the handle failed.
long write_counted(handle* entry, const void* bytes, std::size_t count);
// Moves a handle's position (whence 0 start, 1 current, 2 end): the new
// position, or -1 with the handle where it was.
long long seek_handle(handle* entry, long long offset, int whence);
// Closes a handle (setting its date and time once more), putting a
// replacing handle's file in place: 0, or -1 (then nothing was replaced).
int close_handle(int number);
// Closes a handle without putting anything in place: 0 or -1.
int discard_handle(int number);
// What dos::open's access flags ask for.
access_kind access_of(int access);
// Gives bytes of a drive's space back (a deleted or truncated file), or
// takes them (never below nothing left).
void give_back(int drive, long long bytes);
void take(int drive, long long bytes);

// ---- Streams. ----

constexpr int stream_count = 20;
constexpr std::size_t stream_buffer_size = 4096;

}  // namespace host::dos_state

namespace dos {

// A buffered stream. Reading: bytes buffer[position, length) are read from
// the file but not yet taken. Writing: buffer[0, length) waits to be written.
struct FILE {
    bool open;
    int handle;
    bool text;
    bool reading;
    bool writing;
    bool at_end;
    bool failed;
    std::size_t position;
    std::size_t length;
    unsigned char buffer[host::dos_state::stream_buffer_size];
};

}  // namespace dos

namespace host::dos_state {

extern dos::FILE streams[stream_count];

// The stream is one of the records and open (not null, not closed). Inline:
// fgetc asks it for every byte.
inline bool is_open(const dos::FILE* stream)
{
    // Every stream operation asks this first: the place where a long
    // extraction lets the display be served and an interrupt end the run.
    layer::checkpoint();
    return stream >= streams && stream < streams + stream_count && stream->open;
}
// Writes out a writing stream's buffer: false when not all of it fitted.
bool flush_stream(dos::FILE* stream);

}  // namespace host::dos_state
