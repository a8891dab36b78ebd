// DOS file date and time: the two 16-bit words of a directory entry, kept
// as the host file's modification time in local time. DOS counts seconds in
// two-second steps and years from 1980 to 2107.
#include "platform/host/dos/dos_file_time.h"

#include <ctime>

#include "platform/host/dos/dos_host_files.h"
#include "platform/host/dos/dos_state.h"
#include "platform/host/dos/drive_ops.h"

namespace host::dos_state {

dos::ftime to_dos(std::time_t when)
{
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
        return dos::ftime{0, (0 << 9) | (1 << 5) | 1};  // 1 January 1980, 00:00:00
    }
    if (local.tm_year > 207) {
        return dos::ftime{(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
    }
    dos::ftime stamp{};
    stamp.ft_time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    stamp.ft_date = static_cast<std::uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    return stamp;
}

namespace {

// Fields out of range (month 13, hour 25) carry over the way the calendar
// does, so the stored time may read back differently.
std::time_t from_dos(const dos::ftime& stamp)
{
    std::tm local{};
    local.tm_sec = (stamp.ft_time & 0x1F) * 2;
    local.tm_min = (stamp.ft_time >> 5) & 0x3F;
    local.tm_hour = stamp.ft_time >> 11;
    local.tm_mday = stamp.ft_date & 0x1F;
    local.tm_mon = ((stamp.ft_date >> 5) & 0x0F) - 1;
    local.tm_year = (stamp.ft_date >> 9) + 80;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace

int get_host_file_time(int fd, dos::ftime* stamp)
{
    std::time_t when = 0;
    if (!fd_modified(fd, &when)) {
        return -1;
    }
    *stamp = to_dos(when);
    return 0;
}

int set_host_file_time(int fd, const dos::ftime& stamp)
{
    const std::time_t when = from_dos(stamp);
    if (when == static_cast<std::time_t>(-1)) {
        return -1;
    }
    return set_fd_modified(fd, when) ? 0 : -1;
}

}  // namespace host::dos_state

namespace dos {

using namespace host::dos_state;

int getftime(int number, ftime* stamp)
{
    handle* entry = find_handle(number);
    return entry != nullptr && stamp != nullptr && entry->ops->get_time(entry, stamp) ? 0 : -1;
}

int setftime(int number, const ftime* stamp)
{
    handle* entry = find_handle(number);
    if (entry == nullptr || stamp == nullptr || !entry->ops->set_time(entry, *stamp)) {
        return -1;
    }
    entry->stamped = true;
    entry->stamp = *stamp;
    return 0;
}

}  // namespace dos
