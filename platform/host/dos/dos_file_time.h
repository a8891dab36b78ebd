// Host file times as DOS dates and times.
#pragma once

#include <ctime>

#include "platform/dos.h"

namespace host::dos_state {

// A host file's modification time as a DOS date and time, and setting it
// to one: 0 or -1.
int get_host_file_time(int fd, dos::ftime* stamp);
int set_host_file_time(int fd, const dos::ftime& stamp);
// A host time as a DOS date and time, in local time (1980 to 2107).
dos::ftime to_dos(std::time_t when);

}  // namespace host::dos_state
