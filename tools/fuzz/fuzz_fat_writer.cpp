// libFuzzer target: a random sequence of DOS operations (files created and
// written, closed or discarded, folders made, files deleted, times set, the
// drive mounted again) on a small FAT disk image mounted as a writable
// drive, against a model of the tree they should leave. Every result is
// checked as it comes (an operation succeeds exactly when the model says it
// can, short of a full volume), and the image is read back, between steps,
// while a file is being written, and at the end: the tree the reader finds
// is the model's, byte for byte, and the volume is whole (both FATs equal,
// every chain inside the volume, of its file's length and ending where it
// should, no cluster in two chains, none allocated and unreached, the
// FSInfo free count right). What the image holds between two steps is
// what a kill would leave there.
//
// The first input byte picks the volume (FAT12 floppies of two sizes, a
// small FAT16 and a small FAT32 volume, as mkfs.fat makes them); the rest is
// read as operations, a byte of kind and bytes of arguments each.
//
// Built without libFuzzer (FAT_WRITER_REPLAY), main() runs each file given
// once and has fsck.fat -n check the image each leaves.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/image/fat_image.h"

namespace {

// ---- The blank volumes, made once by mkfs.fat. ----

struct blank_volume {
    const char* name;
    std::vector<const char*> mkfs;  // after "mkfs.fat -C IMAGE KB"
    const char* kilobytes;
    std::size_t size = 0;
    // The blocks that hold anything but zeros, by offset.
    std::vector<std::pair<std::size_t, std::string>> blocks;
};

constexpr std::size_t block_bytes = 4096;

std::vector<blank_volume>& blanks()
{
    static std::vector<blank_volume> all = {
        {"FAT12 160 KB", {"-F", "12"}, "160"},
        {"FAT12 360 KB", {"-F", "12"}, "360"},
        {"FAT16 4 MB", {"-F", "16", "-s", "1"}, "4096"},
        {"FAT32 34 MB", {"-F", "32", "-s", "1"}, "34000"},
    };
    return all;
}

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "fuzz_fat_writer: %s\n", what.c_str());
    std::abort();
}

std::string read_host_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// A scratch folder, on a memory file system where there is one: the journal
// syncs cost nothing there.
const std::string& scratch()
{
    // Never destroyed: the clean-up at exit still needs it.
    static const std::string& folder = *new std::string([] {
        std::string base = std::filesystem::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0
                               ? std::string("/dev/shm")
                               : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/fuzz_fat_writer-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            fail("cannot make a scratch folder");
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch(), ec);
        });
        return pattern;
    }());
    return folder;
}

int run_quietly(const std::vector<std::string>& args)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::setenv("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

void make_blanks()
{
    for (blank_volume& b : blanks()) {
        const std::string path = scratch() + "/blank.img";
        std::filesystem::remove(path);
        std::vector<std::string> args{"mkfs.fat", "-C"};
        args.insert(args.end(), b.mkfs.begin(), b.mkfs.end());
        args.push_back(path);
        args.emplace_back(b.kilobytes);
        if (run_quietly(args) != 0) {
            fail(std::string("mkfs.fat cannot make the ") + b.name + " volume");
        }
        const std::string bytes = read_host_file(path);
        std::filesystem::remove(path);
        b.size = bytes.size();
        for (std::size_t at = 0; at < bytes.size(); at += block_bytes) {
            const std::string block = bytes.substr(at, block_bytes);
            if (block.find_first_not_of('\0') != std::string::npos) {
                b.blocks.emplace_back(at, block);
            }
        }
    }
}

// Writes the blank volume, leaving holes where it holds zeros (most of the
// FAT32 volume), so that each input starts quickly.
void write_image(const std::string& path, const blank_volume& blank)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fail("cannot write " + path);
    }
    for (const auto& [at, block] : blank.blocks) {
        if (::pwrite(fd, block.data(), block.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(block.size())) {
            fail("cannot write " + path);
        }
    }
    if (::ftruncate(fd, static_cast<off_t>(blank.size)) != 0) {
        fail("cannot size " + path);
    }
    ::close(fd);
}

// ---- The input, read as it is used; zeros once it runs out. ----

struct input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool more() const
    {
        return at < size;
    }
    unsigned byte()
    {
        return at < size ? data[at++] : 0;
    }
    unsigned word()
    {
        const unsigned low = byte();
        return low | byte() << 8;
    }
};

// ---- The model: what the tree should hold. ----

struct node {
    bool is_directory = false;
    std::string bytes;
    bool timed = false;  // the time was set, so it is known
    dos::ftime stamp{};
};

// Keyed by the path below the root, upper case, "\" between names.
using model = std::map<std::string, node>;

const char* const folder_names[] = {"", "D1", "D1\\D2", "D3", "D1\\D2\\D4"};
// D3 is also a folder's name: a file and a folder never share one.
const char* const file_names[] = {"A.TXT", "B", "LONGNAME.DAT", "C.X", "AUTOEXEC.BAT", "Z.EX_", "D3"};

std::string parent_of(const std::string& path)
{
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

bool directory_exists(const model& m, const std::string& path)
{
    if (path.empty()) {
        return true;
    }
    const auto found = m.find(path);
    return found != m.end() && found->second.is_directory;
}

std::string file_path(input* in)
{
    const std::string folder = folder_names[in->byte() % std::size(folder_names)];
    const std::string name = file_names[in->byte() % std::size(file_names)];
    return folder.empty() ? name : folder + "\\" + name;
}

std::string dos_path(const std::string& path)
{
    return "C:\\" + path;
}

// Bytes that differ from seed to seed: a window into one random run, made
// once, at an offset the seed picks.
std::string pattern(std::size_t length, unsigned seed)
{
    static const std::string noise = [] {
        std::string bytes(64 * 1024 + 256 * 97, '\0');
        std::uint32_t state = 7;
        for (char& c : bytes) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 23);
        }
        return bytes;
    }();
    return noise.substr((seed & 0xFF) * 97, std::min<std::size_t>(length, 64 * 1024));
}

// A date and time that DOS can hold: 1980 to 2107, even seconds.
dos::ftime stamp_of(input* in)
{
    const unsigned time = in->word();
    const unsigned date = in->word();
    const unsigned hours = (time >> 11) % 24;
    const unsigned minutes = (time >> 5 & 0x3F) % 60;
    const unsigned halves = (time & 0x1F) % 30;
    const unsigned day = 1 + (date & 0x1F) % 28;
    const unsigned month = 1 + (date >> 5 & 0xF) % 12;
    return {static_cast<std::uint16_t>(hours << 11 | minutes << 5 | halves),
            static_cast<std::uint16_t>((date >> 9) << 9 | month << 5 | day)};
}

// A close or mkdir that fails for want of room, on a volume that had
// little room left, is no fault.
bool nearly_full(std::size_t writing)
{
    const long long free_bytes = dos::diskfree(3);
    return free_bytes >= 0 && static_cast<unsigned long long>(free_bytes) < writing + 2 * 65536 + 4096;
}

// The file's bytes as an open for reading sees them; false when it does
// not open.
bool read_back(const std::string& path, std::string* bytes)
{
    const int handle = dos::open(dos_path(path).c_str(), dos::open_read_only | dos::open_binary);
    if (handle < 0) {
        return false;
    }
    bytes->clear();
    char piece[4096];
    int got = 0;
    while ((got = dos::_read(handle, piece, sizeof piece)) > 0) {
        bytes->append(piece, static_cast<std::size_t>(got));
    }
    dos::close(handle);
    if (got < 0) {
        fail("a read of " + path + " fails");
    }
    return true;
}

void expect_sees(const model& m, const std::string& path, const char* when)
{
    std::string bytes;
    const auto found = m.find(path);
    const bool exists = found != m.end() && !found->second.is_directory;
    const bool opened = read_back(path, &bytes);
    if (opened != exists || (exists && bytes != found->second.bytes)) {
        fail(path + " " + when + ": " + (opened ? std::to_string(bytes.size()) + " bytes" : "missing") +
             ", the model " + (exists ? std::to_string(found->second.bytes.size()) + " bytes" : "none"));
    }
}

// The image as the host has it now, which a kill would leave: no journal
// beside it (every step is whole once it returns), the model's tree, a
// whole volume. The drive stays mounted.
void check_on_disk(const std::string& image, const model& m);
const std::string& image_path();

// A file written from its start, in up to three pieces, then closed or
// discarded; while it is open, the old file (or none) is what others see,
// and what the image holds.
void write_file(model* m, input* in)
{
    const std::string path = file_path(in);
    const unsigned how = in->byte();
    const bool parent = directory_exists(*m, parent_of(path));
    const bool is_directory = m->count(path) != 0 && (*m)[path].is_directory;
    const int handle = dos::open(dos_path(path).c_str(),
                                 dos::open_write_only | dos::open_create | dos::open_truncate | dos::open_binary);
    if ((handle >= 0) != (parent && !is_directory)) {
        fail("open for writing " + path + (handle >= 0 ? " works" : " fails") + " against the model");
    }
    if (handle < 0) {
        return;
    }
    std::string bytes;
    bool short_write = false;
    const unsigned pieces = how % 4;
    for (unsigned p = 0; p < pieces; ++p) {
        const std::string piece = pattern(in->word() % 32768, in->byte());
        const int put = dos::_write(handle, piece.data(), static_cast<unsigned>(piece.size()));
        if (put < 0 || static_cast<std::size_t>(put) > piece.size()) {
            fail("a write of " + path + " returns " + std::to_string(put));
        }
        bytes += piece.substr(0, static_cast<std::size_t>(put));
        if (static_cast<std::size_t>(put) < piece.size()) {
            short_write = true;
            break;
        }
    }
    if ((how & 0x10) != 0) {
        expect_sees(*m, path, "while it is written");
    }
    if ((how & 0x08) != 0) {
        check_on_disk(image_path(), *m);
    }
    const dos::ftime stamp = stamp_of(in);
    const bool timed = (how & 0x20) != 0;
    if (timed && dos::setftime(handle, &stamp) != 0) {
        fail("setftime on a new " + path + " fails");
    }
    if ((how & 0x40) != 0) {
        if (dos::discard(handle) != 0) {
            fail("discard of " + path + " fails");
        }
        return;
    }
    const int closed = dos::close(handle);
    if (short_write && closed == 0) {
        fail("close of " + path + " after a short write works");
    }
    if (!short_write && closed != 0 && !nearly_full(bytes.size())) {
        fail("close of " + path + " fails with room left: " + dos::failure_reason());
    }
    if (closed == 0) {
        node& n = (*m)[path];
        n = node{false, bytes, timed, stamp};
    }
}

void make_folder(model* m, input* in)
{
    const std::string path = folder_names[1 + in->byte() % (std::size(folder_names) - 1)];
    const bool can = directory_exists(*m, parent_of(path)) && m->count(path) == 0;
    const bool made = dos::mkdir(dos_path(path).c_str()) == 0;
    if (made != can && !(can && nearly_full(0))) {
        fail("mkdir " + path + (made ? " works" : " fails") + " against the model: " + dos::failure_reason());
    }
    if (made) {
        (*m)[path] = node{true, "", false, {}};
    }
}

void remove_file(model* m, input* in)
{
    const std::string path = file_path(in);
    const auto found = m->find(path);
    const bool can = found != m->end() && !found->second.is_directory;
    const bool removed = dos::unlink(dos_path(path).c_str()) == 0;
    if (removed != can) {
        fail("unlink " + path + (removed ? " works" : " fails") + " against the model");
    }
    if (removed) {
        m->erase(path);
    }
}

// A time set on an existing file opened for reading.
void set_time(model* m, input* in)
{
    const std::string path = file_path(in);
    const auto found = m->find(path);
    const bool exists = found != m->end() && !found->second.is_directory;
    const int handle = dos::open(dos_path(path).c_str(), dos::open_read_only | dos::open_binary);
    if ((handle >= 0) != exists) {
        fail("open of " + path + (handle >= 0 ? " works" : " fails") + " against the model");
    }
    if (handle < 0) {
        return;
    }
    const dos::ftime stamp = stamp_of(in);
    if (dos::setftime(handle, &stamp) != 0 || dos::close(handle) != 0) {
        fail("setting the time of " + path + " fails");
    }
    found->second.timed = true;
    found->second.stamp = stamp;
}

void mount(const std::string& image)
{
    host::reset_files();
    std::string error;
    if (!host::mount('C', image, -1, &error, 0, true)) {
        fail("the image does not mount: " + error);
    }
}

// ---- The image read back. ----

void compare_tree(const host::fat_image::volume& v, const host::fat_image::entry& folder, const std::string& path,
                  const model& m, std::set<std::string>* seen)
{
    std::vector<host::fat_image::entry> entries;
    std::string error;
    if (!v.list(folder, &entries, &error)) {
        fail("the folder \\" + path + " does not list: " + error);
    }
    for (const host::fat_image::entry& e : entries) {
        const std::string key = path.empty() ? e.name : path + "\\" + e.name;
        const auto found = m.find(key);
        if (found == m.end() || found->second.is_directory != e.is_directory) {
            fail("\\" + key + " is on the image, not in the model");
        }
        seen->insert(key);
        if (e.is_directory) {
            compare_tree(v, e, key, m, seen);
            continue;
        }
        host::fat_image::file f;
        if (!v.open_file(e, &f, &error)) {
            fail("\\" + key + " does not open: " + error);
        }
        std::string bytes(e.size, '\0');
        if (e.size != 0 && v.read(f, 0, bytes.data(), bytes.size(), &error) != static_cast<long long>(e.size)) {
            fail("\\" + key + " does not read: " + error);
        }
        if (bytes != found->second.bytes) {
            fail("\\" + key + " holds other bytes than the model");
        }
        if (found->second.timed && (e.time != found->second.stamp.ft_time || e.date != found->second.stamp.ft_date)) {
            fail("\\" + key + " has another time than the one set");
        }
    }
}

// ---- The volume's own consistency, from its bytes. ----

unsigned le(const std::string& b, std::size_t at, int bytes)
{
    unsigned value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = value << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

struct geometry {
    std::size_t cluster_bytes, fat_offset, fat_bytes, fat_count, root_offset, root_entries, data_offset;
    unsigned clusters, bits, root_cluster;
};

geometry geometry_of(const std::string& b)
{
    geometry g{};
    const std::size_t sector = le(b, 11, 2);
    g.cluster_bytes = sector * le(b, 13, 1);
    g.fat_offset = le(b, 14, 2) * sector;
    g.fat_count = le(b, 16, 1);
    g.root_entries = le(b, 17, 2);
    const std::size_t total = le(b, 19, 2) != 0 ? le(b, 19, 2) : le(b, 32, 4);
    const std::size_t fat_sectors = le(b, 22, 2) != 0 ? le(b, 22, 2) : le(b, 36, 4);
    g.fat_bytes = fat_sectors * sector;
    g.root_offset = g.fat_offset + g.fat_count * g.fat_bytes;
    g.data_offset = g.root_offset + (g.root_entries * 32 + sector - 1) / sector * sector;
    g.clusters = static_cast<unsigned>((total * sector - g.data_offset) / g.cluster_bytes);
    g.bits = g.clusters < 4085 ? 12 : g.clusters < 65525 ? 16 : 32;
    g.root_cluster = g.bits == 32 ? le(b, 44, 4) : 0;
    return g;
}

unsigned fat_entry(const std::string& b, const geometry& g, unsigned cluster)
{
    if (g.bits == 12) {
        const unsigned pair = le(b, g.fat_offset + cluster + cluster / 2, 2);
        return (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
    }
    if (g.bits == 16) {
        return le(b, g.fat_offset + cluster * 2, 2);
    }
    return le(b, g.fat_offset + cluster * 4, 4) & 0x0FFFFFFF;
}

bool end_mark(const geometry& g, unsigned value)
{
    return value >= (g.bits == 12 ? 0xFF8u : g.bits == 16 ? 0xFFF8u : 0x0FFFFFF8u);
}

struct walker {
    const std::string& b;
    const geometry& g;
    std::vector<bool> used;

    // The chain from first, marked used; its clusters.
    std::vector<unsigned> chain(unsigned first, const std::string& owner)
    {
        std::vector<unsigned> clusters;
        for (unsigned c = first;; c = fat_entry(b, g, c)) {
            if (c < 2 || c >= g.clusters + 2) {
                fail(owner + ": its chain leaves the volume at " + std::to_string(c));
            }
            if (used[c]) {
                fail(owner + ": cluster " + std::to_string(c) + " is in two chains");
            }
            used[c] = true;
            clusters.push_back(c);
            if (end_mark(g, fat_entry(b, g, c))) {
                return clusters;
            }
        }
    }

    std::size_t cluster_offset(unsigned c) const
    {
        return g.data_offset + (c - 2) * g.cluster_bytes;
    }

    // The records of a folder: the root's region, or its chain's clusters.
    void walk(const std::vector<std::size_t>& regions, std::size_t region_bytes, unsigned self, unsigned parent,
              const std::string& owner)
    {
        bool ended = false;
        std::size_t index = 0;
        for (std::size_t region : regions) {
            for (std::size_t at = region; at < region + region_bytes; at += 32, ++index) {
                const unsigned first = static_cast<unsigned char>(b[at]);
                const unsigned attributes = static_cast<unsigned char>(b[at + 11]);
                if (first == 0) {
                    ended = true;
                }
                if (ended || first == 0xE5 || attributes == 0x0F || (attributes & 0x08) != 0) {
                    continue;
                }
                const std::string name = b.substr(at, 11);
                const unsigned cluster = le(b, at + 26, 2) | (g.bits == 32 ? le(b, at + 20, 2) << 16 : 0);
                const unsigned size = le(b, at + 28, 4);
                if (self != 0 && index < 2) {
                    const unsigned want = index == 0 ? self : parent == g.root_cluster ? 0 : parent;
                    if (name != (index == 0 ? ".          " : "..         ") || cluster != want) {
                        fail(owner + ": its . and .. records are wrong");
                    }
                    continue;
                }
                const std::string inner = owner + "\\" + name;
                if ((attributes & 0x10) != 0) {
                    const std::vector<unsigned> clusters = chain(cluster, inner);
                    std::vector<std::size_t> inner_regions;
                    for (unsigned c : clusters) {
                        inner_regions.push_back(cluster_offset(c));
                    }
                    walk(inner_regions, g.cluster_bytes, cluster, self == 0 ? g.root_cluster : self, inner);
                } else if (size == 0) {
                    if (cluster != 0) {
                        fail(inner + ": an empty file with a cluster");
                    }
                } else {
                    const std::size_t count = chain(cluster, inner).size();
                    if (count != (size + g.cluster_bytes - 1) / g.cluster_bytes) {
                        fail(inner + ": " + std::to_string(count) + " clusters for " + std::to_string(size) + " bytes");
                    }
                }
            }
        }
    }
};

void check_volume(const std::string& b)
{
    const geometry g = geometry_of(b);
    for (std::size_t copy = 1; copy < g.fat_count; ++copy) {
        if (b.compare(g.fat_offset + copy * g.fat_bytes, g.fat_bytes, b, g.fat_offset, g.fat_bytes) != 0) {
            fail("the FATs differ");
        }
    }
    walker w{b, g, std::vector<bool>(g.clusters + 2, false)};
    if (g.bits == 32) {
        std::vector<std::size_t> regions;
        for (unsigned c : w.chain(g.root_cluster, "the root")) {
            regions.push_back(w.cluster_offset(c));
        }
        w.walk(regions, g.cluster_bytes, 0, 0, "");
    } else {
        w.walk({g.root_offset}, g.root_entries * 32, 0, 0, "");
    }
    unsigned free_clusters = 0;
    for (unsigned c = 2; c < g.clusters + 2; ++c) {
        const unsigned value = fat_entry(b, g, c);
        if (value == 0) {
            ++free_clusters;
        } else if (!w.used[c]) {
            fail("cluster " + std::to_string(c) + " is allocated and in no chain");
        }
    }
    if (g.bits == 32) {
        const std::size_t info = le(b, 48, 2) * le(b, 11, 2);
        const unsigned counted = le(b, info + 488, 4);
        if (counted != 0xFFFFFFFFu && counted != free_clusters) {
            fail("FSInfo counts " + std::to_string(counted) + " free clusters, the FAT " +
                 std::to_string(free_clusters));
        }
    }
}

void check_on_disk(const std::string& image, const model& m)
{
    if (std::filesystem::exists(image + ".qnj")) {
        fail("a journal is left beside the image between two steps");
    }
    std::string error;
    const std::unique_ptr<host::fat_image::volume> v = host::fat_image::volume::open(image, 0, &error);
    if (!v) {
        fail("the image does not open: " + error);
    }
    host::fat_image::entry root{};
    if (!v->lookup({}, &root, &error)) {
        fail("no root folder: " + error);
    }
    std::set<std::string> seen;
    compare_tree(*v, root, "", m, &seen);
    for (const auto& [path, n] : m) {
        if (seen.count(path) == 0) {
            fail("\\" + path + " is in the model, not on the image");
        }
    }
    check_volume(read_host_file(image));
}

void check_image(const std::string& image, const model& m)
{
    host::reset_files();
    check_on_disk(image, m);
}

const std::string& image_path()
{
    static const std::string path = scratch() + "/disk.img";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (blanks().front().size == 0) {
        make_blanks();
    }
    input in{data, size};
    const blank_volume& blank = blanks()[in.byte() % blanks().size()];
    const std::string& image = image_path();
    std::filesystem::remove(image + ".qnj");
    write_image(image, blank);
    mount(image);
    model m;
    for (int op = 0; op < 64 && in.more(); ++op) {
        switch (in.byte() % 9) {
        case 0:
        case 1:
            write_file(&m, &in);
            break;
        case 2:
            make_folder(&m, &in);
            break;
        case 3:
            remove_file(&m, &in);
            break;
        case 4:
            set_time(&m, &in);
            break;
        case 5:
            expect_sees(m, file_path(&in), "after the steps before");
            break;
        case 6:
            mount(image);
            break;
        case 7:
            make_folder(&m, &in);
            write_file(&m, &in);
            break;
        default:
            check_on_disk(image, m);
            break;
        }
    }
    check_image(image, m);
    return 0;
}

#ifdef FAT_WRITER_REPLAY
// Each file once, then fsck.fat -n over the image it left.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s INPUT...\n", argv[0]);
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string bytes = read_host_file(argv[i]);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        if (run_quietly({"fsck.fat", "-n", image_path()}) != 0) {
            std::fprintf(stderr, "fuzz_fat_writer: %s: fsck.fat -n finds faults in the image it leaves\n", argv[i]);
            return 1;
        }
        std::printf("%s: the tree as the model has it, the volume clean\n", argv[i]);
    }
    return 0;
}
#endif
