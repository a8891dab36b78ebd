// Changes to a FAT12, FAT16 or FAT32 image: files written whole, directories
// made, files removed, dates set. Each change that keeps something is one
// commit of the image journal (image_journal.h): every FAT copy's sectors,
// the directory sectors and the FSInfo sector that the change touches, in
// one step. File data goes first into clusters that are free on the volume
// and stays invisible until the commit that links them; a file that is not
// kept leaves nothing behind.
//
// The image is opened for writing under an exclusive open file description
// lock held as long as the writer lives, and a journal left by a crash is
// recovered before anything of the image is read. The whole FAT is held in
// memory; at the opening every directory is read once, and after that
// nothing else of the image is read but the directories on the way to a
// name. A chain or directory that fails the reader's checks is never
// followed, freed or written: the operation is refused with the fault. So
// is freeing a chain that shares a cluster with another (cross-linked
// files, which only damage makes): the other would lose its bytes.
//
// Names are paths of 8.3 names from the root (upper case, as DOS gives
// them); only 8.3 entries are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/host/image/fat_image.h"

namespace host::fat_image {

// Opens an image file for a volume: a regular file, read only, or for
// writing with the lock taken (refused when another process holds it);
// either way after the journal's recovery. The descriptor, or -1 with a
// one-line reason.
int open_image_file(const std::string& path, bool writable, std::string* error);

class writer {
public:
    // Opens the image at path for writing (partition as volume::open takes
    // it). nullptr with a one-line reason.
    static std::unique_ptr<writer> open(const std::string& path, int partition, std::string* error);
    ~writer();
    writer(const writer&) = delete;
    writer& operator=(const writer&) = delete;

    // The volume as it stands after the last commit.
    const volume& reader() const
    {
        return *volume_;
    }

    // Starts a file to be written from its start at names: its directory
    // must be there, a file in its place must be neither read only nor a
    // directory (it is replaced when the file is kept). The file's number,
    // or -1 with the reason.
    int create(const std::vector<std::string>& names, std::string* error);
    // Writes into a started file at offset (a gap is filled with zeros):
    // the bytes written, fewer when the volume is full, -1 on a host error.
    long long write(int file, std::uint64_t offset, const void* bytes, std::size_t count, std::string* error);
    // Reads back what a started file holds so far: as volume::read.
    long long read(int file, std::uint64_t offset, void* bytes, std::size_t count, std::string* error);
    std::uint64_t size(int file) const;
    // The names a started file was started at (empty for no such file).
    std::vector<std::string> names_of(int file) const;
    // The entry's date and time words and its read-only attribute, as the
    // file will be kept (at first 1 January 1980, not read only).
    void set_stamp(int file, std::uint16_t time, std::uint16_t date);
    bool stamp(int file, std::uint16_t* time, std::uint16_t* date) const;
    void set_read_only(int file, bool read_only);
    // Keeps a started file: one commit links its clusters and writes its
    // entry, replacing (and freeing) a file in its place. Either way the
    // number is free again; false with the reason, and then nothing changed.
    bool keep(int file, std::string* error);
    // Drops a started file: its clusters are free again.
    void drop(int file);

    // Makes a directory (its parent there, the name free) with "." and "..".
    bool make_directory(const std::vector<std::string>& names, std::uint16_t time, std::uint16_t date,
                        std::string* error);
    // Removes a file (not read only): its entry, its long-name pieces and
    // its clusters.
    bool remove(const std::vector<std::string>& names, std::string* error);
    // Removes an empty directory (no entry but "." and ".."): its entry,
    // its long-name pieces and its clusters. One that holds anything is
    // left as it is, with not_empty set.
    bool remove_directory(const std::vector<std::string>& names, bool* not_empty, std::string* error);
    // Sets a file's date and time words.
    bool set_time(const std::vector<std::string>& names, std::uint16_t time, std::uint16_t date, std::string* error);

    // Bytes still free: the free clusters not taken by started files nor
    // held for a reader.
    std::uint64_t free_bytes() const;

    // A file open for reading holds its chain from the open to the close:
    // should the file be replaced or removed meanwhile, its clusters are
    // free on the volume (the FAT on disk says so, as DOS would leave it
    // after a crash) but none of them is handed to a new file before the
    // last reader of it lets go, so the reader goes on reading its own
    // bytes. Counted per cluster: two readers may hold one chain.
    void hold(const std::vector<std::uint32_t>& clusters);
    void let_go(const std::vector<std::uint32_t>& clusters);

    struct started;
    struct change_set;

private:
    started* file_of(int file) const;
    writer() = default;
    std::uint32_t take_cluster();
    std::uint32_t held_free() const;
    bool extend(started* f, std::uint64_t end, std::string* error);
    bool put_data(std::uint64_t offset, const void* bytes, std::size_t count, std::string* error);
    void set_fat(change_set* changes, std::uint32_t cluster, std::uint32_t value);
    bool add_entry(change_set* changes, std::uint32_t directory, const std::uint8_t* record, std::string* error);
    bool commit(change_set* changes, std::string* error);
    std::uint8_t* record_in(change_set* changes, std::uint64_t offset);
    // Puts back the FAT a change edited and frees what it took.
    void abandon(change_set* changes);
    void release(const std::vector<std::uint32_t>& clusters);
    // Where a name is: its directory (0: the root), its record's offset (0:
    // no record of the name) with the long-name pieces before it, and the
    // entry.
    struct place {
        std::uint32_t directory;
        std::uint64_t at;
        std::vector<std::uint64_t> long_name;
        entry found;
    };
    bool find_record(std::uint32_t directory, const std::string& name, place* out, std::string* error);
    bool locate(const std::vector<std::string>& names, place* out, std::string* error);
    bool found_at(const std::vector<std::string>& names, place* out, std::string* error);
    bool free_records(change_set* changes, const place& there, std::string* error);
    static bool plain_file(const entry& found, std::string* error);
    // Notes the clusters that more than one chain of the tree holds.
    void find_shared_clusters();
    // False, with the reason, when clusters of the named chain are shared.
    bool unshared(const std::string& name, const std::vector<std::uint32_t>& clusters, std::string* error) const;
    bool directory_records(std::uint32_t directory, std::vector<std::uint64_t>* at, std::vector<std::uint8_t>* bytes,
                           std::string* error);

    int fd_ = -1;
    std::string path_;
    std::unique_ptr<volume> volume_;
    std::vector<bool> taken_;  // clusters started files hold, free on the volume until kept
    std::uint32_t free_clusters_ = 0;
    std::uint32_t taken_count_ = 0;
    std::uint32_t next_free_ = 2;
    std::map<std::uint32_t, unsigned> held_;  // clusters readers hold, by how many
    std::set<std::uint32_t> shared_;          // clusters in more than one chain of the tree
    std::vector<std::unique_ptr<started>> files_;
};

}  // namespace host::fat_image
