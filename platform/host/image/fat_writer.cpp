// The writer of FAT images. The FAT in use is held in the volume (the
// reader's copy, so that every check after a commit sees the volume as it
// is); a change edits it in place, remembering each FAT sector's bytes from
// before, and hands those sectors (for every FAT copy), the directory sectors
// it changed and the FSInfo counts to one journal commit. A commit that
// fails puts the remembered bytes back.
#include "platform/host/image/fat_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/host/image/fat_bytes.h"
#include "platform/host/image/image_journal.h"

namespace host::fat_image {

namespace {

// The most clusters a directory's chain may have: room for the most
// entries DOS keeps in one.
std::uint64_t directory_clusters_at_most(std::uint32_t cluster_bytes)
{
    return (static_cast<std::uint64_t>(max_directory_entries) * directory_record + cluster_bytes - 1) / cluster_bytes;
}

// A new 8.3 record: the name space padded (a first byte E5h stored as 05h),
// the attributes, the date and time as written and as created, the first
// cluster and the size.
void make_record(std::uint8_t* record, const std::string& name, std::uint8_t attributes, std::uint16_t time,
                 std::uint16_t date, std::uint32_t first_cluster, std::uint32_t size)
{
    std::memset(record, 0, directory_record);
    std::memset(record, ' ', 11);
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, std::min<std::size_t>(dot, 8));
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1, 3);
    std::memcpy(record, base.data(), base.size());
    std::memcpy(record + 8, extension.data(), extension.size());
    if (record[0] == 0xE5) {
        record[0] = 0x05;
    }
    record[11] = attributes;
    put_word(record + 0x0E, time);
    put_word(record + 0x10, date);
    put_word(record + 0x12, date);
    put_word(record + 0x14, first_cluster >> 16);
    put_word(record + 0x16, time);
    put_word(record + 0x18, date);
    put_word(record + 0x1A, first_cluster & 0xFFFF);
    put_dword(record + 0x1C, size);
}

// The FSInfo sector: signatures at 0, 1E4h and 1FCh; the free cluster count
// at 1E8h and the next free cluster at 1ECh.
bool fsinfo_signed(const std::uint8_t* sector)
{
    return dword_at(sector) == 0x41615252 && dword_at(sector + 0x1E4) == 0x61417272 &&
           dword_at(sector + 0x1FC) == 0xAA550000;
}

constexpr std::uint32_t no_cluster = 0;

}  // namespace

// A file being written: its names, the clusters it holds (free on the
// volume until kept) and its size so far, and the entry it will be kept
// with. contents is what the reader reads it back through.
struct writer::started {
    std::vector<std::string> names;
    file contents;
    bool read_only;
};

// The changes of one operation: the FAT sectors changed (by number, with
// their bytes from before), the other sectors as they will be, the clusters
// taken for it, and the change in free clusters.
struct writer::change_set {
    std::map<std::size_t, std::vector<std::uint8_t>> fat_before;
    std::map<std::uint64_t, std::vector<std::uint8_t>> sectors;
    std::vector<std::uint32_t> taken;
    long long free_change = 0;
};

int open_image_file(const std::string& path, bool writable, std::string* error)
{
    // Non-blocking, so that a named pipe given as the image cannot make the
    // open wait; only a regular file is taken.
    const int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return -1;
    }
    struct stat status {};
    std::string why;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        why = "not a regular file";
    } else if (writable) {
        // One lock for the whole file, held by this open file description
        // until it closes; an emulator that locks its disk the same way
        // keeps us out, and we keep it out.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            why = errno == EAGAIN || errno == EACCES
                      ? "in use by another program, which holds a lock on it; stop that program first"
                      : std::string("cannot lock the image: ") + std::strerror(errno);
        }
    }
    if (why.empty() && !image_journal::recover(fd, path, writable, &why)) {
        // why is set.
    }
    if (!why.empty()) {
        ::close(fd);
        *error = path + ": " + why;
        return -1;
    }
    return fd;
}

std::unique_ptr<writer> writer::open(const std::string& path, int partition, std::string* error)
{
    const int fd = open_image_file(path, true, error);
    if (fd < 0) {
        return nullptr;
    }
    std::unique_ptr<volume> v = volume::open(fd, path, partition, true, error);
    if (v == nullptr) {
        return nullptr;
    }
    std::unique_ptr<writer> w(new writer());
    w->fd_ = fd;
    w->path_ = path;
    w->volume_ = std::move(v);
    const std::uint32_t last = w->volume_->cluster_count_ + 1;
    w->taken_.assign(static_cast<std::size_t>(last) + 1, false);
    for (std::uint32_t cluster = 2; cluster <= last; ++cluster) {
        if (w->volume_->fat_entry(cluster) == 0) {
            ++w->free_clusters_;
        }
    }
    w->find_shared_clusters();
    return w;
}

// Walks the tree from the root once, every directory and every file's
// chain as the writer would free it; a chain or directory that fails the
// reader's checks is passed over (the writer refuses it when asked), and a
// directory reached a second time is not read again.
void writer::find_shared_clusters()
{
    const volume& v = *volume_;
    std::vector<bool> seen(static_cast<std::size_t>(v.cluster_count_) + 2, false);
    auto mark = [&](const std::vector<std::uint32_t>& clusters) {
        bool fresh = true;
        for (std::uint32_t cluster : clusters) {
            if (seen[cluster]) {
                shared_.insert(cluster);
                fresh = false;
            }
            seen[cluster] = true;
        }
        return fresh;
    };
    const std::uint64_t directory_limit = directory_clusters_at_most(v.cluster_bytes_);
    std::vector<std::uint32_t> clusters;
    std::string fault;
    if (v.root_cluster_ != 0 && v.chain(v.root_cluster_, directory_limit, "directory too large", &clusters, &fault)) {
        mark(clusters);
    }
    std::vector<entry> pending{entry{"", true, false, 0, 0, 0, 0}};
    std::vector<entry> inside;
    file contents;
    while (!pending.empty()) {
        const entry directory = pending.back();
        pending.pop_back();
        if (!v.list(directory, &inside, &fault)) {
            continue;
        }
        for (const entry& e : inside) {
            if (e.first_cluster == 0) {
                continue;
            }
            if (!e.is_directory) {
                if (v.open_file(e, &contents, &fault)) {
                    mark(contents.clusters);
                }
            } else if (v.chain(e.first_cluster, directory_limit, "directory too large", &clusters, &fault) &&
                       mark(clusters)) {
                pending.push_back(e);
            }
        }
    }
}

bool writer::unshared(const std::string& name, const std::vector<std::uint32_t>& clusters, std::string* error) const
{
    for (std::uint32_t cluster : clusters) {
        if (shared_.count(cluster) != 0) {
            *error = name + ": cluster " + std::to_string(cluster) +
                     " belongs to another file too (cross-linked files); repair the image first (fsck.fat)";
            return false;
        }
    }
    return true;
}

writer::~writer() = default;

writer::started* writer::file_of(int file) const
{
    return file >= 0 && static_cast<std::size_t>(file) < files_.size() ? files_[static_cast<std::size_t>(file)].get()
                                                                       : nullptr;
}

std::uint64_t writer::free_bytes() const
{
    return static_cast<std::uint64_t>(free_clusters_ - taken_count_ - held_free()) * volume_->cluster_bytes_;
}

// The held clusters that the FAT gives as free: the chains of files
// replaced or removed while a reader had them open.
std::uint32_t writer::held_free() const
{
    std::uint32_t count = 0;
    for (const auto& [cluster, readers] : held_) {
        count += volume_->fat_entry(cluster) == 0 && !taken_[cluster] ? 1 : 0;
    }
    return count;
}

void writer::hold(const std::vector<std::uint32_t>& clusters)
{
    for (std::uint32_t cluster : clusters) {
        ++held_[cluster];
    }
}

void writer::let_go(const std::vector<std::uint32_t>& clusters)
{
    for (std::uint32_t cluster : clusters) {
        const auto it = held_.find(cluster);
        if (it != held_.end() && --it->second == 0) {
            held_.erase(it);
        }
    }
}

// A free cluster not held by a started file, marked taken; no_cluster when
// none is left. Looks on from the last one taken, as DOS does.
std::uint32_t writer::take_cluster()
{
    // held_free() walks every held cluster: only asked when the held ones
    // could make the difference.
    if (taken_count_ + held_.size() >= free_clusters_ && taken_count_ + held_free() >= free_clusters_) {
        return no_cluster;
    }
    const std::uint32_t last = volume_->cluster_count_ + 1;
    for (std::uint32_t step = 0; step < volume_->cluster_count_; ++step) {
        const std::uint32_t cluster =
            next_free_ + step > last ? next_free_ + step - volume_->cluster_count_ : next_free_ + step;
        if (!taken_[cluster] && volume_->fat_entry(cluster) == 0 && held_.count(cluster) == 0) {
            taken_[cluster] = true;
            ++taken_count_;
            next_free_ = cluster == last ? 2 : cluster + 1;
            return cluster;
        }
    }
    return no_cluster;
}

bool writer::put_data(std::uint64_t offset, const void* bytes, std::size_t count, std::string* error)
{
    if (!image_journal::write_all(fd_, bytes, count, offset)) {
        *error = std::string("cannot write the image: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// Sets a FAT entry in the held FAT (a FAT32 entry keeps its top four bits),
// remembering the bytes of each FAT sector it touches as they were.
void writer::set_fat(change_set* changes, std::uint32_t cluster, std::uint32_t value)
{
    volume& v = *volume_;
    const int bits = v.fat_bits_;
    const std::size_t at = bits == 32   ? static_cast<std::size_t>(cluster) * 4
                           : bits == 16 ? static_cast<std::size_t>(cluster) * 2
                                        : static_cast<std::size_t>(cluster) + cluster / 2;
    const std::size_t length = bits == 32 ? 4 : 2;
    for (std::size_t sector = at / v.sector_bytes_; sector <= (at + length - 1) / v.sector_bytes_; ++sector) {
        if (changes->fat_before.count(sector) == 0) {
            const std::size_t from = sector * v.sector_bytes_;
            const std::size_t to = std::min<std::size_t>(from + v.sector_bytes_, v.fat_bytes_);
            changes->fat_before[sector].assign(v.fat_.begin() + static_cast<std::ptrdiff_t>(from),
                                               v.fat_.begin() + static_cast<std::ptrdiff_t>(to));
        }
    }
    std::uint8_t* p = &v.fat_[at];
    if (bits == 32) {
        put_dword(p, (dword_at(p) & 0xF0000000u) | (value & 0x0FFFFFFFu));
    } else if (bits == 16) {
        put_word(p, value);
    } else if ((cluster & 1) != 0) {
        p[0] = static_cast<std::uint8_t>((p[0] & 0x0F) | (value & 0x0F) << 4);
        p[1] = static_cast<std::uint8_t>(value >> 4);
    } else {
        p[0] = static_cast<std::uint8_t>(value);
        p[1] = static_cast<std::uint8_t>((p[1] & 0xF0) | ((value >> 8) & 0x0F));
    }
}

bool writer::commit(change_set* changes, std::string* error)
{
    volume& v = *volume_;
    std::vector<image_journal::change> list;
    for (const auto& [sector, before] : changes->fat_before) {
        const std::size_t from = sector * v.sector_bytes_;
        const std::vector<std::uint8_t> now(v.fat_.begin() + static_cast<std::ptrdiff_t>(from),
                                            v.fat_.begin() + static_cast<std::ptrdiff_t>(from + before.size()));
        for (std::uint32_t copy = 0; copy < v.fat_count_; ++copy) {
            list.push_back({v.fats_offset_ + copy * v.fat_stride_ + from, now});
        }
    }
    for (const auto& [offset, bytes] : changes->sectors) {
        list.push_back({offset, bytes});
    }
    const std::uint32_t free_after =
        static_cast<std::uint32_t>(static_cast<long long>(free_clusters_) + changes->free_change);
    if (v.fsinfo_offset_ != 0 && !changes->fat_before.empty()) {
        std::uint8_t sector[512];
        if (volume_->read_at(v.fsinfo_offset_, sector, sizeof sector) && fsinfo_signed(sector)) {
            std::vector<std::uint8_t> counts(8);
            put_dword(counts.data(), free_after);
            put_dword(counts.data() + 4, next_free_);
            list.push_back({v.fsinfo_offset_ + 0x1E8, counts});
        }
    }
    std::string why;
    if (!image_journal::commit(fd_, path_, list, &why)) {
        abandon(changes);
        *error = why;
        return false;
    }
    free_clusters_ = free_after;
    // Clusters taken for the change are in the FAT now.
    release(changes->taken);
    return true;
}

void writer::abandon(change_set* changes)
{
    volume& v = *volume_;
    for (const auto& [sector, before] : changes->fat_before) {
        std::copy(before.begin(), before.end(), v.fat_.begin() + static_cast<std::ptrdiff_t>(sector * v.sector_bytes_));
    }
    release(changes->taken);
}

void writer::release(const std::vector<std::uint32_t>& clusters)
{
    for (std::uint32_t cluster : clusters) {
        taken_[cluster] = false;
        --taken_count_;
    }
}

// The image offsets of a directory's records (0: the root), in order, and
// the records, read a region or a cluster at a time. A directory whose
// chain fails the reader's checks gives the fault.
bool writer::directory_records(std::uint32_t directory, std::vector<std::uint64_t>* at,
                               std::vector<std::uint8_t>* bytes, std::string* error)
{
    const volume& v = *volume_;
    at->clear();
    std::vector<std::uint32_t> clusters;
    if (directory != 0 || v.fat_bits_ == 32) {
        const std::uint32_t first = directory == 0 ? v.root_cluster_ : directory;
        const std::uint64_t limit = directory_clusters_at_most(v.cluster_bytes_);
        std::string fault;
        if (!v.chain(first, limit, "directory too large", &clusters, &fault)) {
            *error = "a damaged directory: " + fault;
            return false;
        }
    }
    // The regions: the fixed root, or each cluster.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> regions;
    if (clusters.empty()) {
        regions.emplace_back(v.root_offset_, v.root_entries_ * static_cast<std::uint32_t>(directory_record));
    }
    for (std::uint32_t cluster : clusters) {
        regions.emplace_back(v.cluster_offset(cluster), v.cluster_bytes_);
    }
    bytes->clear();
    for (const auto& [offset, length] : regions) {
        const std::size_t from = bytes->size();
        bytes->resize(from + length);
        if (!v.read_at(offset, bytes->data() + from, length)) {
            *error = "cannot read the directory";
            return false;
        }
        for (std::uint32_t i = 0; i < length / directory_record; ++i) {
            at->push_back(offset + static_cast<std::uint64_t>(i) * directory_record);
        }
    }
    return true;
}

// The sector of the volume holding an image offset, loaded into the changes
// (as they stand) once; the record at the offset within it. nullptr when the
// image cannot be read there.
std::uint8_t* writer::record_in(change_set* changes, std::uint64_t offset)
{
    const volume& v = *volume_;
    const std::uint64_t start = v.volume_offset_ + (offset - v.volume_offset_) / v.sector_bytes_ * v.sector_bytes_;
    auto found = changes->sectors.find(start);
    if (found == changes->sectors.end()) {
        std::vector<std::uint8_t> bytes(v.sector_bytes_);
        if (!v.read_at(start, bytes.data(), bytes.size())) {
            return nullptr;
        }
        found = changes->sectors.emplace(start, std::move(bytes)).first;
    }
    return found->second.data() + (offset - start);
}

// Finds an 8.3 name in a directory: the offset of its record (0: none) and
// those of the long-name pieces right before it.
bool writer::find_record(std::uint32_t directory, const std::string& name, place* out, std::string* error)
{
    std::uint64_t* at = &out->at;
    std::vector<std::uint64_t>* long_name = &out->long_name;
    out->directory = directory;
    std::vector<std::uint64_t> records;
    std::vector<std::uint8_t> bytes;
    if (!directory_records(directory, &records, &bytes, error)) {
        return false;
    }
    *at = 0;
    const std::string key = upper(name);
    // The long-name pieces since the last entry.
    std::vector<std::uint64_t> pieces;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::uint64_t offset = records[i];
        const std::uint8_t* record = bytes.data() + i * directory_record;
        if (record[0] == 0x00) {
            break;
        }
        if (record[0] == 0xE5) {
            pieces.clear();
            continue;
        }
        if ((record[11] & 0x3F) == attribute_long_name) {
            pieces.push_back(offset);
            continue;
        }
        const entry found = record_entry(record, volume_->fat_bits_);
        // As the reader checks it: a "." that names another directory
        // would make the tree a loop.
        if (found.name == "." && directory != 0 && found.first_cluster != directory) {
            *error = "a damaged directory: \".\" names another directory";
            return false;
        }
        if (*at == 0 && (record[11] & attribute_volume) == 0 && upper(found.name) == key) {
            *at = offset;
            *long_name = pieces;
            out->found = found;
        }
        pieces.clear();
    }
    if (*at == 0) {
        long_name->clear();
    }
    return true;
}

// Puts a new record into a directory: in its first free record, else (but
// in a FAT12 or FAT16 root, which cannot grow) in a new cluster linked to
// its end.
bool writer::add_entry(change_set* changes, std::uint32_t directory, const std::uint8_t* record, std::string* error)
{
    volume& v = *volume_;
    std::vector<std::uint64_t> records;
    std::vector<std::uint8_t> bytes;
    if (!directory_records(directory, &records, &bytes, error)) {
        return false;
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::uint8_t* existing = bytes.data() + i * directory_record;
        if (existing[0] != 0x00 && existing[0] != 0xE5) {
            continue;
        }
        std::uint8_t* slot = record_in(changes, records[i]);
        if (slot == nullptr) {
            *error = "cannot read the directory";
            return false;
        }
        std::memcpy(slot, record, directory_record);
        // The record after the end of a directory ends it in turn.
        if (existing[0] == 0x00 && i + 1 < records.size()) {
            std::uint8_t* next = record_in(changes, records[i + 1]);
            if (next == nullptr) {
                *error = "cannot read the directory";
                return false;
            }
            next[0] = 0x00;
        }
        return true;
    }
    if (directory == 0 && v.fat_bits_ != 32) {
        *error = "the root directory is full (" + std::to_string(v.root_entries_) + " entries)";
        return false;
    }
    if (records.size() + v.cluster_bytes_ / directory_record > max_directory_entries) {
        *error = "the directory is full (" + std::to_string(max_directory_entries) + " entries)";
        return false;
    }
    const std::uint32_t cluster = take_cluster();
    if (cluster == no_cluster) {
        *error = "the disk is full";
        return false;
    }
    changes->taken.push_back(cluster);
    // A free cluster, written before the commit that links it.
    std::vector<std::uint8_t> fresh(v.cluster_bytes_, 0);
    std::memcpy(fresh.data(), record, directory_record);
    if (!put_data(v.cluster_offset(cluster), fresh.data(), fresh.size(), error)) {
        return false;
    }
    const std::uint64_t last_record = records.back();
    const std::uint32_t last_cluster =
        static_cast<std::uint32_t>((last_record - v.data_offset_) / v.cluster_bytes_ + 2);
    set_fat(changes, last_cluster, cluster);
    set_fat(changes, cluster, 0x0FFFFFFF);
    --changes->free_change;
    return true;
}

// The directory that holds the last of names (0: the root), and the
// record of that name in it.
bool writer::locate(const std::vector<std::string>& names, place* out, std::string* error)
{
    *out = place{};
    if (names.empty()) {
        *error = "the root directory";
        return false;
    }
    if (names.size() == 1) {
        return find_record(0, names.back(), out, error);
    }
    entry parent{};
    const std::vector<std::string> above(names.begin(), names.end() - 1);
    if (!volume_->lookup(above, &parent, error)) {
        return false;
    }
    if (!parent.is_directory) {
        *error = parent.name + ": not a directory";
        return false;
    }
    if (parent.first_cluster == 0) {
        *error = parent.name + ": a directory without clusters";
        return false;
    }
    return find_record(parent.first_cluster, names.back(), out, error);
}

// The record of names, which must be there.
bool writer::found_at(const std::vector<std::string>& names, place* out, std::string* error)
{
    if (!locate(names, out, error)) {
        return false;
    }
    if (out->at == 0) {
        *error = names.back() + ": not found";
        return false;
    }
    return true;
}

// An entry that a file may replace or a removal take: a file, not read only.
bool writer::plain_file(const entry& found, std::string* error)
{
    if (found.is_directory || found.read_only) {
        *error = found.name + (found.is_directory ? ": a directory" : ": read only");
        return false;
    }
    return true;
}

int writer::create(const std::vector<std::string>& names, std::string* error)
{
    place there;
    if (!locate(names, &there, error) || (there.at != 0 && !plain_file(there.found, error))) {
        return -1;
    }
    auto f = std::make_unique<started>();
    f->names = names;
    f->contents.info.name = names.back();
    f->contents.info.date = (0 << 9) | (1 << 5) | 1;
    f->read_only = false;
    for (std::size_t number = 0; number <= files_.size(); ++number) {
        if (number == files_.size()) {
            files_.push_back(nullptr);
        }
        if (files_[number] == nullptr) {
            files_[number] = std::move(f);
            return static_cast<int>(number);
        }
    }
    return -1;
}

// Takes clusters until a started file's chain reaches end bytes: false
// (with what it took kept) when the volume has no more.
bool writer::extend(started* f, std::uint64_t end, std::string* error)
{
    const std::uint64_t bytes = volume_->cluster_bytes_;
    std::vector<std::uint32_t>& clusters = f->contents.clusters;
    while (clusters.size() * bytes < end) {
        const std::uint32_t cluster = take_cluster();
        if (cluster == no_cluster) {
            *error = "the disk is full";
            return false;
        }
        clusters.push_back(cluster);
    }
    return true;
}

long long writer::write(int file, std::uint64_t offset, const void* bytes, std::size_t count, std::string* error)
{
    started* f = file_of(file);
    if (f == nullptr) {
        *error = "no such file";
        return -1;
    }
    // A DOS file holds less than 4 GiB.
    constexpr std::uint64_t largest = 0xFFFFFFFF;
    if (offset > largest) {
        return 0;
    }
    const std::uint64_t size = f->contents.info.size;
    if (offset > size) {
        // The gap reads as zeros.
        static const std::uint8_t zeros[4096] = {};
        std::uint64_t at = size;
        while (at < offset) {
            const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof zeros, offset - at));
            const long long done = write(file, at, zeros, piece, error);
            if (done < static_cast<long long>(piece)) {
                return done < 0 ? -1 : 0;
            }
            at += piece;
        }
    }
    std::uint64_t end = std::min<std::uint64_t>(offset + count, largest);
    if (!extend(f, end, error)) {
        end = std::min<std::uint64_t>(end, f->contents.clusters.size() * volume_->cluster_bytes_);
    }
    if (end <= offset) {
        return 0;
    }
    const std::uint32_t cluster_bytes = volume_->cluster_bytes_;
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    std::uint64_t at = offset;
    while (at < end) {
        const std::vector<std::uint32_t>& clusters = f->contents.clusters;
        std::size_t first = static_cast<std::size_t>(at / cluster_bytes);
        std::uint64_t run = cluster_bytes - at % cluster_bytes;
        // Neighbouring clusters take one write.
        while (at + run < end && first + 1 < clusters.size() && clusters[first + 1] == clusters[first] + 1) {
            ++first;
            run += cluster_bytes;
        }
        const std::size_t piece = static_cast<std::size_t>(std::min(run, end - at));
        const std::uint32_t start = clusters[static_cast<std::size_t>(at / cluster_bytes)];
        if (!put_data(volume_->cluster_offset(start) + at % cluster_bytes, in + (at - offset), piece, error)) {
            return at == offset ? -1 : static_cast<long long>(at - offset);
        }
        at += piece;
        f->contents.info.size = static_cast<std::uint32_t>(std::max<std::uint64_t>(f->contents.info.size, at));
    }
    return static_cast<long long>(end - offset);
}

long long writer::read(int file, std::uint64_t offset, void* bytes, std::size_t count, std::string* error)
{
    const started* f = file_of(file);
    if (f == nullptr) {
        *error = "no such file";
        return -1;
    }
    return volume_->read(f->contents, offset, bytes, count, error);
}

std::uint64_t writer::size(int file) const
{
    const started* f = file_of(file);
    return f == nullptr ? 0 : f->contents.info.size;
}

std::vector<std::string> writer::names_of(int file) const
{
    const started* f = file_of(file);
    return f == nullptr ? std::vector<std::string>{} : f->names;
}

void writer::set_stamp(int file, std::uint16_t time, std::uint16_t date)
{
    started* f = file_of(file);
    if (f != nullptr) {
        f->contents.info.time = time;
        f->contents.info.date = date;
    }
}

bool writer::stamp(int file, std::uint16_t* time, std::uint16_t* date) const
{
    const started* f = file_of(file);
    if (f == nullptr) {
        return false;
    }
    *time = f->contents.info.time;
    *date = f->contents.info.date;
    return true;
}

void writer::set_read_only(int file, bool read_only)
{
    started* f = file_of(file);
    if (f != nullptr) {
        f->read_only = read_only;
    }
}

void writer::drop(int file)
{
    started* f = file_of(file);
    if (f != nullptr) {
        release(f->contents.clusters);
        files_[static_cast<std::size_t>(file)].reset();
    }
}

bool writer::keep(int file, std::string* error)
{
    started* f = file_of(file);
    if (f == nullptr) {
        *error = "no such file";
        return false;
    }
    // What the chain needs: the clusters its size fills (a write that fell
    // short may have taken one more).
    const std::uint32_t cluster_bytes = volume_->cluster_bytes_;
    std::vector<std::uint32_t>& clusters = f->contents.clusters;
    const std::size_t needed = (static_cast<std::size_t>(f->contents.info.size) + cluster_bytes - 1) / cluster_bytes;
    if (clusters.size() > needed) {
        release({clusters.begin() + static_cast<std::ptrdiff_t>(needed), clusters.end()});
        clusters.resize(needed);
    }
    change_set changes;
    changes.taken = clusters;
    place there;
    fat_image::file old{};
    // A chain that fails the checks is left as it is.
    bool ok = locate(f->names, &there, error) &&
              (there.at == 0 || (plain_file(there.found, error) && volume_->open_file(there.found, &old, error) &&
                                 unshared(there.found.name, old.clusters, error)));
    const std::uint64_t at = there.at;
    const std::vector<std::uint64_t>& long_name = there.long_name;
    const std::uint32_t directory = there.directory;
    if (ok) {
        for (std::size_t i = 0; i < clusters.size(); ++i) {
            set_fat(&changes, clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : 0x0FFFFFFF);
        }
        for (std::uint32_t cluster : old.clusters) {
            set_fat(&changes, cluster, 0);
        }
        changes.free_change = static_cast<long long>(old.clusters.size()) - static_cast<long long>(clusters.size());
        std::uint8_t record[directory_record];
        make_record(record, f->names.back(),
                    static_cast<std::uint8_t>(attribute_archive | (f->read_only ? attribute_read_only : 0)),
                    f->contents.info.time, f->contents.info.date, clusters.empty() ? 0 : clusters.front(),
                    f->contents.info.size);
        if (at != 0) {
            // The new entry takes the old one's place; its long name goes.
            std::uint8_t* slot = record_in(&changes, at);
            ok = slot != nullptr;
            if (ok) {
                std::memcpy(slot, record, directory_record);
            }
            for (std::uint64_t piece : long_name) {
                std::uint8_t* gone = record_in(&changes, piece);
                ok = ok && gone != nullptr;
                if (gone != nullptr) {
                    gone[0] = 0xE5;
                }
            }
            if (!ok) {
                *error = "cannot read the directory";
            }
        } else {
            ok = add_entry(&changes, directory, record, error);
        }
    }
    if (ok) {
        ok = commit(&changes, error);
    } else {
        abandon(&changes);
    }
    files_[static_cast<std::size_t>(file)].reset();
    return ok;
}

bool writer::make_directory(const std::vector<std::string>& names, std::uint16_t time, std::uint16_t date,
                            std::string* error)
{
    place there;
    if (!locate(names, &there, error)) {
        return false;
    }
    if (there.at != 0) {
        *error = names.back() + ": there already";
        return false;
    }
    const std::uint32_t parent = there.directory;
    change_set changes;
    const std::uint32_t cluster = take_cluster();
    if (cluster == no_cluster) {
        *error = "the disk is full";
        return false;
    }
    changes.taken.push_back(cluster);
    const volume& v = *volume_;
    // The new directory's cluster, written (zeros but for "." and "..")
    // while it is still free.
    std::vector<std::uint8_t> bytes(v.cluster_bytes_, 0);
    make_record(bytes.data(), ".", attribute_directory, time, date, cluster, 0);
    make_record(bytes.data() + directory_record, "..", attribute_directory, time, date, parent, 0);
    std::memset(bytes.data(), ' ', 11);
    bytes[0] = '.';
    std::memset(bytes.data() + directory_record, ' ', 11);
    bytes[directory_record] = '.';
    bytes[directory_record + 1] = '.';
    std::uint8_t record[directory_record];
    make_record(record, names.back(), attribute_directory, time, date, cluster, 0);
    bool ok = put_data(v.cluster_offset(cluster), bytes.data(), bytes.size(), error);
    if (ok) {
        set_fat(&changes, cluster, 0x0FFFFFFF);
        changes.free_change = -1;
        ok = add_entry(&changes, parent, record, error);
    }
    if (ok) {
        return commit(&changes, error);
    }
    abandon(&changes);
    return false;
}

// Marks a name's record and its long-name pieces free in the changes.
bool writer::free_records(change_set* changes, const place& there, std::string* error)
{
    std::vector<std::uint64_t> records = there.long_name;
    records.push_back(there.at);
    for (std::uint64_t piece : records) {
        std::uint8_t* gone = record_in(changes, piece);
        if (gone == nullptr) {
            *error = "cannot read the directory";
            return false;
        }
        gone[0] = 0xE5;
    }
    return true;
}

bool writer::remove(const std::vector<std::string>& names, std::string* error)
{
    place there;
    if (!found_at(names, &there, error)) {
        return false;
    }
    file old{};
    if (!plain_file(there.found, error) || !volume_->open_file(there.found, &old, error) ||
        !unshared(there.found.name, old.clusters, error)) {
        return false;
    }
    change_set changes;
    for (std::uint32_t cluster : old.clusters) {
        set_fat(&changes, cluster, 0);
    }
    changes.free_change = static_cast<long long>(old.clusters.size());
    if (!free_records(&changes, there, error)) {
        abandon(&changes);
        return false;
    }
    return commit(&changes, error);
}

bool writer::remove_directory(const std::vector<std::string>& names, bool* not_empty, std::string* error)
{
    *not_empty = false;
    place there;
    if (!found_at(names, &there, error)) {
        return false;
    }
    if (!there.found.is_directory) {
        *error = there.found.name + ": not a directory";
        return false;
    }
    std::vector<entry> inside;
    if (!volume_->list(there.found, &inside, error)) {
        return false;
    }
    if (!inside.empty()) {
        *not_empty = true;
        *error = there.found.name + ": not empty";
        return false;
    }
    const std::uint64_t limit = directory_clusters_at_most(volume_->cluster_bytes_);
    std::vector<std::uint32_t> clusters;
    std::string fault;
    if (there.found.first_cluster != 0 &&
        !volume_->chain(there.found.first_cluster, limit, "directory too large", &clusters, &fault)) {
        *error = "a damaged directory: " + fault;
        return false;
    }
    if (!unshared(there.found.name, clusters, error)) {
        return false;
    }
    change_set changes;
    for (std::uint32_t cluster : clusters) {
        set_fat(&changes, cluster, 0);
    }
    changes.free_change = static_cast<long long>(clusters.size());
    if (!free_records(&changes, there, error)) {
        abandon(&changes);
        return false;
    }
    return commit(&changes, error);
}

bool writer::set_time(const std::vector<std::string>& names, std::uint16_t time, std::uint16_t date, std::string* error)
{
    place there;
    if (!found_at(names, &there, error)) {
        return false;
    }
    change_set changes;
    std::uint8_t* record = record_in(&changes, there.at);
    if (record == nullptr) {
        *error = "cannot read the directory";
        return false;
    }
    put_word(record + 0x16, time);
    put_word(record + 0x18, date);
    return commit(&changes, error);
}

}  // namespace host::fat_image
