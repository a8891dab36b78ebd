// File helpers over the DOS layer.
#include "platform/dos.h"

#include "dos_files.h"

bool stamp_file(const std::string& dos_path, dos_stamp stamp)
{
    // Read access is enough here, so a file from make_read_only_file can be stamped too.
    int handle = dos::open(dos_path.c_str(), dos::open_read_only | dos::open_binary);
    if (handle < 0) {
        return false;
    }
    dos::ftime words{stamp.time, stamp.date};
    bool set = dos::setftime(handle, &words) == 0;
    dos::close(handle);
    return set;
}

dos_stamp stamp_of(const std::string& dos_path)
{
    // The zeros stay as the result when the open fails.
    dos::ftime words{0, 0};
    int handle = dos::open(dos_path.c_str(), dos::open_read_only | dos::open_binary);
    if (handle >= 0) {
        dos::getftime(handle, &words);
        dos::close(handle);
    }
    return {words.ft_time, words.ft_date};
}

bool make_read_only_file(const std::string& dos_path, const std::string& bytes)
{
    const int access = dos::open_write_only | dos::open_create | dos::open_binary;
    // mode_read makes the file read-only for later opens; this creating handle can still write, so
    // the bytes must go through it.
    int handle = dos::open(dos_path.c_str(), access, dos::mode_read);
    if (handle < 0) {
        return false;
    }
    bool written =
        dos::_write(handle, bytes.data(), static_cast<unsigned>(bytes.size())) == static_cast<int>(bytes.size());
    // The close comes first in the condition so that the handle is released even after a short
    // write.
    return dos::close(handle) == 0 && written;
}
