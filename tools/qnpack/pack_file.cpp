/*
 * Turns one host file into a packed file or a plain copy, on disk or in memory. Input is checked
 * and opened before an output is created, and outputs on disk go through a replacing_file, so a
 * failure leaves an earlier file in place. Packing runs either in one go, from stream to output,
 * or in two halves: read_member loads the raw bytes, and write_compressed or compressed_to_memory
 * later wraps data that was compressed elsewhere. Functions return false with a single "path:
 * reason" text in error, and those that fill a byte vector leave it empty on failure.
 */
#include "tools/qnpack/pack_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "pack/packed_writer.h"
#include "platform/host/dos/replacing_file.h"

namespace qnpack {

namespace {

// Returns false in every case, so a caller can set the reason and leave in one statement.
bool fail(std::string& error, const std::string& path, const std::string& why)
{
    error = path + ": " + why;
    return false;
}

// The returned function holds a reference to the stream, which must outlive it.
read_function read_from(std::ifstream& in)
{
    return [&in](uint8_t* buffer, std::size_t n) -> long {
        in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(n));
        // A short read at the end of the file sets the fail and eof bits but not the bad bit, so
        // it counts as data: gcount gives the bytes that came, and the next call gives 0. Only a
        // real I/O error gives -1.
        return in.bad() ? -1 : static_cast<long>(in.gcount());
    };
}

// What writes a packed file to its output: false with the reason in why.
using packed_writing = std::function<bool(const packed_output& output, std::string& why)>;

// Writes the packed file that write makes to out_path, whole or not at
// all: any failure leaves a file of that name as it was.
bool write_replacing(const std::string& out_path, const packed_writing& write, std::string& why)
{
    host::replacing_file out;
    if (!out.open(out_path)) {
        // errno is read at once, before another library call can change it.
        why = std::string("cannot create: ") + std::strerror(errno);
        return false;
    }
    // Two ways to write: the first appends, the second goes back to an offset to overwrite bytes
    // already written.
    const packed_output output{
        [&out](const uint8_t* bytes, std::size_t n) { return out.write(bytes, n); },
        [&out](uint64_t at, const uint8_t* bytes, std::size_t n) { return out.write_at(at, bytes, n); }};
    // write has filled in why by itself when it fails, so the output is only dropped here.
    if (!write(output, why)) {
        out.abandon();
        return false;
    }
    if (!out.commit()) {
        why = "cannot write out the rest (drive full?)";
        return false;
    }
    return true;
}

// An output into bytes, which it appends to.
packed_output memory_output(std::vector<std::uint8_t>& bytes)
{
    return {[&bytes](const uint8_t* data, std::size_t n) {
                bytes.insert(bytes.end(), data, data + n);
                return true;
            },
            [&bytes](uint64_t at, const uint8_t* data, std::size_t n) {
                // Overwrites in place and does not grow the vector: at + n must lie within what
                // was appended before.
                std::copy(data, data + n, bytes.begin() + static_cast<std::ptrdiff_t>(at));
                return true;
            }};
}

// The checks on the input (and the member name) before packing: false with
// the reason in error.
bool check_input(const std::string& in_path, const std::string& member_name, std::string& error)
{
    if (!is_valid_dos_name(member_name)) {
        return fail(error, member_name, "not a bare DOS 8.3 name");
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(in_path, ec);
    if (ec) {
        return fail(error, in_path, ec.message());
    }
    // 0xFFFFFFFF is the largest size that 32 bits hold, so a file of 4294967295 bytes passes and
    // one byte more is refused.
    if (size > 0xFFFFFFFFu) {
        return fail(error, in_path, "larger than a packed member can hold (4 GiB)");
    }
    return true;
}

// The checks on the output: never the input, and only a plain file is ever
// replaced, never a device, a pipe or a folder.
bool check_output(const std::string& out_path, const std::string& in_path, std::string& error)
{
    std::error_code ec;
    // Compares the files themselves, not the spelling of their paths, so a link or a relative path
    // to the input is caught too. For an output that does not exist yet the call fails and gives
    // false, which is the usual case; ec is there to keep it from throwing.
    if (std::filesystem::equivalent(in_path, out_path, ec)) {
        return fail(error, out_path, "is the input file");
    }
    const auto out_status = std::filesystem::status(out_path, ec);
    // status follows symbolic links, so a link to a regular file passes, as does a name where
    // nothing exists yet.
    if (std::filesystem::exists(out_status) && !std::filesystem::is_regular_file(out_status)) {
        return fail(error, out_path, "not a plain file");
    }
    return true;
}

// Checks the input (and the output at out_path when there is one, between
// the input and the open) and opens the input into in: false with the
// reason in error.
bool open_checked(const std::string& in_path, const std::string& member_name, std::ifstream& in, std::string& error,
                  const std::string* out_path = nullptr)
{
    // The input comes first, so a bad member name or a missing input is reported before anything
    // about the output.
    if (!check_input(in_path, member_name, error)) {
        return false;
    }
    if (out_path != nullptr && !check_output(*out_path, in_path, error)) {
        return false;
    }
    in.open(in_path, std::ios::binary);
    if (!in) {
        return fail(error, in_path, "cannot open");
    }
    return true;
}

}  // namespace

// Only takes the last path component and upper-cases it: "build/notes" gives "NOTES". Whether the
// result is a valid DOS name is for the caller to check.
std::string default_member_name(std::string_view host_path)
{
    std::string name = std::filesystem::path(host_path).filename().string();
    for (char& c : name) {
        // toupper is undefined for negative values, which a plain char above 0x7F can have, hence
        // the cast through unsigned char.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

bool pack_file(const std::string& out_path, const std::string& in_path, const std::string& member_name, int level,
               std::string& error)
{
    std::ifstream in;
    if (!open_checked(in_path, member_name, in, error, &out_path)) {
        return false;
    }
    std::string why;
    const bool ok = write_replacing(
        out_path,
        [&](const packed_output& output, std::string& reason) {
            return write_packed(output, read_from(in), member_name, level, reason);
        },
        why);
    // The reason's exact text decides which path is named: "read error" points at the input,
    // anything else at the output. Rewording that reason where it is produced would blame the
    // wrong file.
    return ok || fail(error, why == "read error" ? in_path : out_path, why);
}

bool pack_to_memory(const std::string& in_path, const std::string& member_name, int level,
                    std::vector<std::uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    std::ifstream in;
    if (!open_checked(in_path, member_name, in, error)) {
        return false;
    }
    std::string why;
    if (!write_packed(memory_output(bytes), read_from(in), member_name, level, why)) {
        // Packing may have appended part of the file before it failed; the caller must not see
        // that part.
        bytes.clear();
        return fail(error, in_path, why);
    }
    return true;
}

// Loads the raw bytes for a later compression. out_path is only checked, not written, so that a
// bad output is reported before any work is done; null means there is no output on the host.
bool read_member(const std::string& in_path, const std::string& member_name, const std::string* out_path,
                 std::vector<std::uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    std::ifstream in;
    if (!open_checked(in_path, member_name, in, error, out_path)) {
        return false;
    }
    // To the end, as the packing from the file reads it: most often the
    // size seen before.
    constexpr std::size_t piece = std::size_t{1} << 20;
    std::error_code ec;
    const auto size = std::filesystem::file_size(in_path, ec);
    if (!ec && size <= 0xFFFFFFFFu) {
        // Only saves reallocation. The extra piece covers the last pass, which grows the vector by
        // a full piece before it finds the end of the file.
        bytes.reserve(static_cast<std::size_t>(size) + piece);
    }
    const read_function read = read_from(in);
    // Starts at 1 only to enter the loop. A file of 1.5 MiB takes three passes: got is 1048576,
    // then 524288, then 0, which ends it.
    for (long got = 1; got > 0;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + piece);
        got = read(bytes.data() + had, piece);
        // Cuts the vector back to the bytes that really came; max keeps an error's -1 from
        // becoming a huge size.
        bytes.resize(had + static_cast<std::size_t>(std::max(got, 0L)));
        if (got < 0) {
            bytes.clear();
            return fail(error, in_path, "read error");
        }
    }
    // Counts what was read, since the file may have grown after open_checked looked at its size.
    if (bytes.size() > 0xFFFFFFFFu) {
        bytes.clear();
        return fail(error, in_path, "larger than a packed member can hold (4 GiB)");
    }
    return true;
}

// Wraps data that is already compressed. unpacked_size and data_crc must describe the bytes it was
// made from, as nothing here sees those. The output is not checked either: that belongs to the
// earlier read_member call, given the same out_path.
bool write_compressed(const std::string& out_path, const std::string& member_name,
                      std::span<const std::uint8_t> compressed, std::uint64_t unpacked_size, std::uint16_t data_crc,
                      std::string& error)
{
    std::string why;
    const bool ok = write_replacing(
        out_path,
        [&](const packed_output& output, std::string& reason) {
            return write_packed_data(output, member_name, compressed, unpacked_size, data_crc, reason);
        },
        why);
    return ok || fail(error, out_path, why);
}

// in_path is not opened; it only names the file in an error.
bool compressed_to_memory(const std::string& in_path, const std::string& member_name,
                          std::span<const std::uint8_t> compressed, std::uint64_t unpacked_size, std::uint16_t data_crc,
                          std::vector<std::uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    std::string why;
    if (!write_packed_data(memory_output(bytes), member_name, compressed, unpacked_size, data_crc, why)) {
        bytes.clear();
        return fail(error, in_path, why);
    }
    return true;
}

bool read_whole(const std::string& in_path, std::vector<std::uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    std::error_code ec;
    const auto size = std::filesystem::file_size(in_path, ec);
    if (ec) {
        return fail(error, in_path, ec.message());
    }
    if (size > 0xFFFFFFFFu) {
        return fail(error, in_path, "larger than a DOS file can be (4 GiB)");
    }
    std::ifstream in(in_path, std::ios::binary);
    bytes.resize(size);
    // The read must give exactly size bytes and then meet the end of the file, so a file that
    // shrank or grew since file_size fails instead of being cut short. An empty file passes with
    // no bytes.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)) ||
        in.peek() != std::ifstream::traits_type::eof()) {
        bytes.clear();
        return fail(error, in_path, "cannot read (or it changed while read)");
    }
    return true;
}

bool copy_whole(const std::string& out_path, const std::string& in_path, std::string& error)
{
    std::vector<std::uint8_t> bytes;
    // The whole input is in memory before the output is opened, so an unreadable input leaves no
    // trace at out_path.
    if (!check_output(out_path, in_path, error) || !read_whole(in_path, bytes, error)) {
        return false;
    }
    host::replacing_file out;
    if (!out.open(out_path)) {
        return fail(error, out_path, std::string("cannot create: ") + std::strerror(errno));
    }
    if (!out.write(bytes.data(), bytes.size()) || !out.commit()) {
        out.abandon();
        return fail(error, out_path, "cannot write (drive full?)");
    }
    return true;
}

}  // namespace qnpack
