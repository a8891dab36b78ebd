// One file copied through a caller's buffer, with its DOS date and time;
// the distribution's files and the byte counts every copy advances.
#include "install/copy_file.h"

#include "platform/dos.h"

const char* const install_table[install_table_rows] = {
    "NOTES",  "QNINST.EXE", "QUINTREL.EX_", "QUINTREL.DO_", "QNE.EX_",     "ORBITS.EX_",
    "VX.EX_", "SEEKER.EX_", "FORMS._",      "FORMS.DO_",    "CHANGES.NE_",
};

namespace {

// Reads and writes until the end of the source, total bytes long: 0, or
// the failure's code.
std::int16_t copy_chunks(int in, int out, std::uint8_t* buffer, std::uint16_t chunk, std::int32_t total,
                         copy_progress progress)
{
    std::int32_t done = 0;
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
        done = advanced_count(done, n);
        progress(done, total);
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
    const auto total = static_cast<std::int32_t>(dos::filelength(in));
    dos::ftime stamp{};
    dos::getftime(in, &stamp);

    std::int16_t result = copy_chunks(in, out, buffer, chunk, total, progress);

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

void no_copy_progress(std::int32_t, std::int32_t) {}

std::int32_t advanced_count(std::int32_t counter, int n)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + static_cast<std::uint32_t>(n));
}
