// One file copied through a caller's buffer, with its DOS date and time;
// the distribution's files and the byte counts every copy advances.
#include "install/copy_file.h"

#include "platform/dos.h"

const char* const install_table[install_table_rows] = {
    "NOTES",  "QNINST.EXE", "QUINTREL.EX_", "QUINTREL.DO_", "QNE.EX_",     "ORBITS.EX_",
    "VX.EX_", "SEEKER.EX_", "FORMS._",      "FORMS.DO_",    "CHANGES.NE_",
};

std::int32_t install_total_bytes;
std::int32_t install_bytes_done;
std::int32_t file_bytes_total;
std::int32_t file_bytes_done;

namespace {

// Counters are 32-bit and wrap modulo 2^32, as the words they stand for do.
std::int32_t advanced(std::int32_t counter, int n)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + static_cast<std::uint32_t>(n));
}

// Reads and writes until the end of the source: 0, or the failure's code.
std::int16_t copy_chunks(int in, int out, std::uint8_t* buffer, std::uint16_t chunk, copy_progress progress)
{
    for (;;) {
        int n = dos::_read(in, buffer, chunk);
        if (n < 0) {
            return copy_read_failed;
        }
        if (n > 0) {
            int written = dos::_write(out, buffer, static_cast<unsigned>(n));
            if (written < 0) {
                return copy_write_failed;
            }
            if (written < n) {
                return copy_short_write;
            }
        }
        file_bytes_done = advanced(file_bytes_done, n);
        install_bytes_done = advanced(install_bytes_done, n);
        progress();
        if (n == 0) {
            return copy_ok;
        }
    }
}

}  // namespace

std::int16_t copy_file(const char* source, const char* destination, std::uint8_t* buffer, std::uint16_t chunk,
                       copy_progress progress)
{
    int in = dos::open(source, dos::open_read_only | dos::open_binary);
    if (in < 0) {
        return copy_no_source;
    }
    // The new bytes go to a file of their own beside the destination, which
    // takes the destination's place only at a successful close: until then
    // the old file stays exactly as it was. A read-only destination cannot
    // be opened for writing, so the open fails on it.
    int out = dos::open(destination, dos::open_write_only | dos::open_create | dos::open_truncate | dos::open_binary,
                        dos::mode_read | dos::mode_write);
    if (out < 0) {
        dos::close(in);
        return copy_no_destination;
    }
    file_bytes_total = static_cast<std::int32_t>(dos::filelength(in));
    file_bytes_done = 0;
    dos::ftime stamp{};
    dos::getftime(in, &stamp);

    std::int16_t result = copy_chunks(in, out, buffer, chunk, progress);

    dos::close(in);
    if (result != copy_ok) {
        dos::discard(out);
        return result;
    }
    dos::setftime(out, &stamp);
    // Data the drive could not take in the end counts as a failed write;
    // such a close replaces nothing.
    if (dos::close(out) != 0) {
        result = copy_write_failed;
    }
    return result;
}

void no_copy_progress() {}
