// libFuzzer target: any input as the journal beside a 64 KiB image, which a
// writable recovery then replays, drops or refuses. Whatever the input, the
// image keeps its size, a refused journal stays as it was, any other is
// gone; a read-only recovery before it changes nothing at all. Each input
// goes in twice: as it is, and with its framing made right (the magic, the
// version, its own size and its checksum), so that the fuzzer reaches the
// reading of the changes behind the checksum.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/host/image/image_journal.h"
#include "tests/testing/reference_crc32.h"

namespace {

namespace journal = host::image_journal;

constexpr std::size_t image_bytes = 65536;

const std::string& scratch_image()
{
    // Never destroyed: the clean-up at exit still needs it.
    static const std::string& path = *new std::string([] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_journal-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(scratch_image()).parent_path(), ec);
        });
        return pattern + "/disk.img";
    }());
    return path;
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) {
        std::abort();
    }
}

void put(std::string* bytes, std::size_t at, std::uint64_t value, int count)
{
    for (int i = 0; i < count; ++i) {
        (*bytes)[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

// The input behind a right header, with a right checksum after it.
std::string framed(const std::uint8_t* data, std::size_t size)
{
    std::string bytes = "QNJOURNL";
    bytes.append(4, '\0');
    bytes.append(reinterpret_cast<const char*>(data), size);
    if (bytes.size() < 32) {
        bytes.resize(32, '\0');
    }
    put(&bytes, 8, 1, 4);
    put(&bytes, 24, bytes.size() + 4, 8);
    bytes.append(4, '\0');
    put(&bytes, bytes.size() - 4, reference::crc32(bytes.substr(0, bytes.size() - 4)), 4);
    return bytes;
}

void recover_one(const std::uint8_t* data, std::size_t size)
{
    const std::string& image = scratch_image();
    const std::string journal_file = journal::journal_path(image);
    const std::string blank(image_bytes, '\x5A');
    write_all(image, reinterpret_cast<const std::uint8_t*>(blank.data()), blank.size());
    write_all(journal_file, data, size);
    const int fd = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        std::abort();
    }
    std::string error;
    journal::recover(fd, image, false, &error);
    if (read_all(image) != blank || read_all(journal_file).size() != size) {
        std::abort();  // a read-only recovery changed something
    }
    const bool recovered = journal::recover(fd, image, true, &error);
    ::close(fd);
    if (read_all(image).size() != image_bytes) {
        std::abort();  // a replay wrote past the image's end
    }
    const bool left = std::filesystem::exists(journal_file);
    if (recovered == left) {
        std::abort();  // a journal is gone exactly when it was not refused
    }
    std::filesystem::remove(journal_file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    recover_one(data, size);
    const std::string whole = framed(data, size);
    recover_one(reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size());
    return 0;
}
