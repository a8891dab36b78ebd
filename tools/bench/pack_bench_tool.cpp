// Helper of compare.sh: packs, unpacks and wraps files so that the script
// can time them and compare them with other tools.
//   pack_bench_tool pack LEVEL IN OUT      packed file; prints the compressed data size
//   pack_bench_tool lzh PACKED ORIGINAL OUT  the packed file's data as an -lh4- archive
//   pack_bench_tool extract PACKED DIR    unpacks with the installer's extractor into DIR
//   pack_bench_tool members DIR           writes the demo distribution's nine members
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pack/packed_writer.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "tools/bench/lzh_wrapper.h"
#include "tools/demo/distribution.h"
#include "tools/qnpack/pack_file.h"
#include "unpack/packed_file.h"

namespace {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;
constexpr std::size_t packed_size_at = 2 + 8;  // after the size word, at header offset 8

const char usage_text[] =
    "Usage: pack_bench_tool pack LEVEL IN OUT | lzh PACKED ORIGINAL OUT | extract PACKED DIR | members DIR\n"
    "Helper of tools/bench/compare.sh.\n"
    "  pack      pack IN into OUT at LEVEL (1-9); prints the size of the compressed data\n"
    "  lzh       wrap the compressed data of PACKED as an -lh4- archive OUT (ORIGINAL: the unpacked file)\n"
    "  extract   unpack PACKED (a file in DIR) into DIR with the installer's extractor\n"
    "  members   write the nine members of the demo distribution into DIR\n"
    "Example: pack_bench_tool pack 6 /etc/services /tmp/SERVICES._\n"
    "Exit codes: 0 done, 1 a file failed, 2 bad usage.\n";

// ok tells only whether the file opened. An empty file gives ok with an empty vector, so a caller
// that needs a minimum size has to test for it.
std::vector<uint8_t> slurp(const std::string& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces an existing file. A failed open needs no test of its own: the stream stays in its
// failed state through write, and the result is false.
bool spill(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Returns the exit code so that a verb can report and leave in one statement.
int failed(const std::string& what)
{
    std::fprintf(stderr, "pack_bench_tool: %s\n", what.c_str());
    return exit_failed;
}

int pack(int level, const std::string& in, const std::string& out)
{
    std::string error;
    if (!qnpack::pack_file(out, in, "DATA.BIN", level, error)) {
        return failed(error);
    }
    std::ifstream back(out, std::ios::binary);
    // Covers the start of the file up to the end of the size field, 10 + 4 = 14 bytes. A shorter
    // file makes the read fail.
    uint8_t packed[packed_size_at + 4] = {};
    if (!back.read(reinterpret_cast<char*>(packed), sizeof packed)) {
        return failed(out + ": cannot read back");
    }
    // Little-endian: bytes 10 27 00 00 give 10000. The top byte is widened to uint32_t before its
    // shift, since a byte of 128 or more promoted to int would reach the sign bit.
    const uint32_t size = packed[packed_size_at] | packed[packed_size_at + 1] << 8 | packed[packed_size_at + 2] << 16 |
                          uint32_t{packed[packed_size_at + 3]} << 24;
    std::printf("%u\n", size);
    return exit_ok;
}

int wrap(const std::string& packed_path, const std::string& original_path, const std::string& out)
{
    bool ok_packed = false;
    bool ok_original = false;
    const std::vector<uint8_t> packed = slurp(packed_path, ok_packed);
    const std::vector<uint8_t> original = slurp(original_path, ok_original);
    // The first two bytes are the header size word that data_at is computed from, so they must
    // exist.
    if (!ok_packed || packed.size() < 2) {
        return failed(packed_path + ": cannot read");
    }
    if (!ok_original) {
        return failed(original_path + ": cannot read");
    }
    // Skips the size word, the header it counts and the two words after the header: a size word of
    // 27 puts the data at 2 + 27 + 4 = 33. Everything from there to the end of the file is taken
    // as compressed data.
    const std::size_t data_at = 2 + (packed[0] | packed[1] << 8) + 4;  // no extension records in our files
    // Must come before the copy below, whose start iterator would otherwise lie past the end. An
    // offset equal to the file size passes and gives empty data.
    if (data_at > packed.size()) {
        return failed(packed_path + ": not a packed file");
    }
    const std::vector<uint8_t> data(packed.begin() + static_cast<std::ptrdiff_t>(data_at), packed.end());
    if (!spill(out, qnpack::wrap_in_lzh(data, original, "DATA.BIN"))) {
        return failed(out + ": cannot write");
    }
    return exit_ok;
}

int extract(const std::string& packed, const std::string& dir)
{
    // The order matters: reset clears the host state first, then the drive is mounted, and only
    // then can it be made current.
    host::reset();
    std::string error;
    if (!host::mount('C', dir, -1, &error)) {
        return failed(dir + ": " + error);
    }
    // Drives count from A: as 0, so 2 is the C: just mounted.
    dos::setdisk(2);
    dos::chdir("C:\\");
    // The directory part belongs to the host's file system and means nothing on the mounted drive.
    // Only the last component is passed on, which is why PACKED has to lie in DIR.
    const std::string name = std::filesystem::path(packed).filename().string();
    return extract_packed_file(name.c_str()) == 0 ? exit_ok : failed(packed + ": extraction failed");
}

int members(const std::string& dir)
{
    std::filesystem::create_directories(dir);
    for (const demo::distribution_file& f : demo::make_distribution()) {
        // Files with an empty member name are not packed ones and are skipped. The rest are
        // written from their unpacked bytes under the member name, ready to be used as packing
        // input.
        if (!f.member.empty() && !spill(dir + "/" + f.member, f.unpacked)) {
            return failed(dir + "/" + f.member + ": cannot write");
        }
    }
    return exit_ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "--help") {
        std::fputs(usage_text, stdout);
        return exit_ok;
    }
    if (verb == "--version") {
        std::puts("pack_bench_tool (qninst) 3.1.0");
        return exit_ok;
    }
    // The argument count is tested before argv[2] is read. The length test keeps out levels such
    // as 10, whose first digit alone would pass; any mismatch falls through to the usage error at
    // the end.
    if (verb == "pack" && argc == 5 && std::strlen(argv[2]) == 1 && argv[2][0] >= '1' && argv[2][0] <= '9') {
        return pack(argv[2][0] - '0', argv[3], argv[4]);
    }
    if (verb == "lzh" && argc == 5) {
        return wrap(argv[2], argv[3], argv[4]);
    }
    if (verb == "extract" && argc == 4) {
        return extract(argv[2], argv[3]);
    }
    if (verb == "members" && argc == 3) {
        return members(argv[2]);
    }
    std::fprintf(stderr, "pack_bench_tool: bad arguments\nTry 'pack_bench_tool --help'.\n");
    return exit_usage;
}
