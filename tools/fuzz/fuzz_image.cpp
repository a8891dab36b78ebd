// libFuzzer target: any input as a disk image, mounted by the FAT image
// reader, every directory walked and every file read to its end; then the
// same input as the start of a 40 MiB disk whose rest is zeros, so that a
// FAT32 volume (65525 clusters and more) fits behind a small input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/image/fat_image.h"

namespace {

using host::fat_image::entry;
using host::fat_image::volume;

// Bounds one input's walk: the reader bounds each directory, this bounds
// the whole tree.
constexpr std::size_t entries_walked_max = 20000;
constexpr off_t extended_size = 40 << 20;

const std::string& scratch_image()
{
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_image-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        return pattern + "/disk.img";
    }();
    static const bool cleanup_registered = [] {
        return std::atexit([] {
                   std::error_code ec;
                   std::filesystem::remove_all(std::filesystem::path(scratch_image()).parent_path(), ec);
               }) == 0;
    }();
    (void)cleanup_registered;
    return path;
}

void read_whole(const volume& v, const entry& info)
{
    host::fat_image::file f;
    std::string error;
    if (!v.open_file(info, &f, &error)) {
        return;
    }
    std::vector<std::uint8_t> buffer(4096);
    std::uint64_t at = 0;
    for (;;) {
        const long long got = v.read(f, at, buffer.data(), buffer.size(), &error);
        if (got <= 0) {
            break;
        }
        at += static_cast<std::uint64_t>(got);
    }
    if (at > info.size) {
        std::abort();
    }
}

// Walks a directory by looking each entry up by its path, as the DOS layer
// does, so that the lookup's loop checks are reached too.
void walk(const volume& v, std::vector<std::string>* path, const entry& directory, std::size_t* walked)
{
    std::vector<entry> contents;
    std::string error;
    if (path->size() >= host::fat_image::max_depth || !v.list(directory, &contents, &error)) {
        return;
    }
    for (const entry& e : contents) {
        if (++*walked > entries_walked_max) {
            return;
        }
        path->push_back(e.name);
        entry found{};
        if (v.lookup(*path, &found, &error)) {
            if (found.is_directory) {
                walk(v, path, found, walked);
            } else {
                read_whole(v, found);
            }
        }
        path->pop_back();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = scratch_image();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1 && (static_cast<off_t>(size) >= extended_size || ::truncate(path.c_str(), extended_size) != 0)) {
            break;
        }
        for (int partition = 0; partition <= 1; ++partition) {
            std::string error;
            std::unique_ptr<volume> v = volume::open(path, partition, &error);
            if (v == nullptr) {
                continue;
            }
            entry root{};
            std::vector<std::string> names;
            std::size_t walked = 0;
            if (v->lookup(names, &root, &error)) {
                walk(*v, &names, root, &walked);
            }
        }
    }
    return 0;
}
