// Host file times as DOS dates and times.
#pragma once

#include "platform/dos.h"

namespace host::dos_state {

// A host file's modification time as a DOS date and time, and setting it
// to one: 0 or -1.
int get_host_file_time(int fd, dos::ftime* stamp);
int set_host_file_time(int fd, const dos::ftime& stamp);

}  // namespace host::dos_state
