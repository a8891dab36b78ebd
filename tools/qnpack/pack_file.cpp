#include "tools/qnpack/pack_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pack/packed_writer.h"
#include "platform/host/dos/replacing_file.h"

namespace qnpack {

namespace {

bool fail(std::string& error, const std::string& path, const std::string& why)
{
    error = path + ": " + why;
    return false;
}

// Writes the packed file for the member read from in to out_path, whole or
// not at all: any failure leaves a file of that name as it was.
bool write_replacing(const std::string& out_path, std::ifstream& in, const std::string& member_name, int level,
                     std::string& why)
{
    host::replacing_file out;
    if (!out.open(out_path)) {
        why = std::string("cannot create: ") + std::strerror(errno);
        return false;
    }
    const packed_output output{
        [&out](const uint8_t* bytes, std::size_t n) { return out.write(bytes, n); },
        [&out](uint64_t at, const uint8_t* bytes, std::size_t n) { return out.write_at(at, bytes, n); }};
    const read_function read = [&in](uint8_t* buffer, std::size_t n) -> long {
        in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(n));
        return in.bad() ? -1 : static_cast<long>(in.gcount());
    };
    if (!write_packed(output, read, member_name, level, why)) {
        out.abandon();
        return false;
    }
    if (!out.commit()) {
        why = "cannot write out the rest (drive full?)";
        return false;
    }
    return true;
}

}  // namespace

std::string default_member_name(std::string_view host_path)
{
    std::string name = std::filesystem::path(host_path).filename().string();
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

bool pack_file(const std::string& out_path, const std::string& in_path, const std::string& member_name, int level,
               std::string& error)
{
    if (!is_valid_dos_name(member_name)) {
        return fail(error, member_name, "not a bare DOS 8.3 name");
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(in_path, ec);
    if (ec) {
        return fail(error, in_path, ec.message());
    }
    if (size > 0xFFFFFFFFu) {
        return fail(error, in_path, "larger than a packed member can hold (4 GiB)");
    }
    if (std::filesystem::equivalent(in_path, out_path, ec)) {
        return fail(error, out_path, "is the input file");
    }
    // Only a plain file is ever replaced: never a device, a pipe or a folder.
    const auto out_status = std::filesystem::status(out_path, ec);
    if (std::filesystem::exists(out_status) && !std::filesystem::is_regular_file(out_status)) {
        return fail(error, out_path, "not a plain file");
    }

    std::ifstream in(in_path, std::ios::binary);
    if (!in) {
        return fail(error, in_path, "cannot open");
    }
    std::string why;
    const bool ok = write_replacing(out_path, in, member_name, level, why);
    return ok || fail(error, why == "read error" ? in_path : out_path, why);
}

}  // namespace qnpack
