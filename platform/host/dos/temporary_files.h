// The temporary files that every replaced host file is first written into,
// and the removal of those that a killed writer left behind.
//
// A temporary is named ".qn-PID-N-START-NS-BOOT.tmp": the writer's process
// id, a counter, the process's start time (clock ticks since boot), the
// inode of its PID namespace and the boot id of the running kernel (32 hex
// digits). The writer holds a lock on it while it is open. A leftover is
// removed only when all of that proves it ours and its writer gone: the
// name in exactly that form, this boot and this PID namespace, no process
// with that id and start time, a plain file with one link that belongs to
// us, and nobody holding its lock. Anything else (a user's file of a
// similar name, a writer in another namespace or on another machine, a
// leftover of an earlier boot) is left alone.
#pragma once

#include <string>

namespace host::temporary_files {

// A new temporary file in an open folder, opened with flags (O_RDONLY,
// O_WRONLY or O_RDWR) and O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, with
// exactly these permission bits whatever the umask, and locked. The first
// time this process writes in a folder, the leftovers in it are removed.
// A descriptor and the name, -1 with errno set.
int create(int folder_fd, int flags, unsigned permissions, std::string* name);
// Whether a name of the same fields under another start (start, then
// "PID-N-START-NS-BOOT", then rest, which the caller checks) was given by
// a writer that is provably gone, by the rules above.
bool left_by_gone_writer(const char* name, const char* start, const char** rest);
// Forgets which folders were cleaned up already (each is looked into again
// at its next temporary) and reads the identity afresh.
void reset();
// The name a writer with these fields would give its temporary file.
std::string name_for(long pid, unsigned counter, unsigned long long start, unsigned long long pid_namespace,
                     const std::string& boot);
// This process's own fields: false when /proc does not tell them (then no
// leftover is ever removed).
bool own_identity(unsigned long long* start, unsigned long long* pid_namespace, std::string* boot);

}  // namespace host::temporary_files
