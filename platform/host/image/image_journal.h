// Changes to a disk image made in one step. A writable image drive gathers
// what one DOS operation changes in the volume's metadata (FAT sectors,
// directory entries, the FSInfo sector) and hands it here; after a kill or a
// power cut at any moment, and the recovery that the next mount runs before
// anything reads the image, the image holds either none of the changes or
// all of them.
//
// The changes are kept first in a redo journal beside the image (IMAGE.qnj),
// written whole and synced with its folder, then written in place and
// synced, and the journal is removed. A journal found at mount is replayed
// when it is whole and dropped when it is not: writing in place starts only
// once the whole journal is on the disk, so a torn one never was in effect.
// A commit costs one journal write and four syncs (the image's data, the
// journal, its folder, the image again); the journal's removal is made
// lasting by the next commit's folder sync, or by finish() or the end of the
// program, whichever comes first: until then a power cut may bring the last
// journal back, whose replay changes nothing.
//
// File data is not journalled: it goes to clusters that are free until the
// commit that links them, so it must reach the disk before the commit; commit
// syncs the image before it writes the journal.
//
// The journal, little-endian, each part checked at recovery before it is
// used (the file is outside input):
//   0  8  magic "QNJOURNL"
//   8  4  version, 1
//  12  4  the number of changes
//  16  8  the image's size in bytes when the journal was written
//  24  8  the journal's own size in bytes, this header and trailer included
//  32     each change: its offset in the image (8), its length (4), its bytes
//  end 4  CRC-32 (the polynomial of zip and PNG) of every byte before it
// At most max_journal_bytes in all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host::image_journal {

// Bytes to put at an offset from the start of the image file.
struct change {
    std::uint64_t offset;
    std::vector<std::uint8_t> bytes;
};

// The most one commit may journal, its framing included: far more than one
// DOS operation changes (both FATs of a 2 GB FAT32 volume are 4 MiB).
constexpr std::uint64_t max_journal_bytes = 64ull << 20;

// The journal's path for an image: beside the file itself, the links on
// the way resolved ("/disks/c.img.qnj" for a link that leads there).
std::string journal_path(const std::string& image_path);

// Puts every change into the image (open for writing as image_fd) as one
// step. Changes are applied in order; each must lie inside the image. An
// empty list changes nothing and syncs nothing. false with a one-line
// reason: when the journal could not be written the image holds none of the
// changes; when writing in place failed the journal stays, so the image
// holds all of them once recover() runs, and every later commit is refused
// until then.
bool commit(int image_fd, const std::string& image_path, const std::vector<change>& changes, std::string* error);

// Run at mount, before the image is read: replays or drops a journal left
// beside the image. A whole journal is replayed (again, if it was already in
// effect: the result is the same), the image synced, the journal removed; a
// torn or damaged one is removed. writable false (a read-only mount) changes
// nothing on the host: it ignores a torn journal and refuses an image whose
// journal would be replayed, as the image may be half changed (the reason
// says to mount it with ,rw once). Refused on either mount: anything but a
// regular file in the journal's place (never followed), and a whole journal
// written for an image of another size. false with a one-line reason, worded
// to follow the image's path ("c.img: left midway through a change, ...").
bool recover(int image_fd, const std::string& image_path, bool writable, std::string* error);

// Writes count bytes at offset, as many calls as it takes: false with errno
// set (EIO for a write that put nothing) when they did not all go.
bool write_all(int fd, const void* bytes, std::size_t count, std::uint64_t offset);

// Makes the removal of the last commits' journals lasting (syncs their
// folders); for the end of a writable mount. The program's end does it too.
void finish(const std::string& image_path);

}  // namespace host::image_journal
