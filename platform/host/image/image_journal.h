// Changes to a disk image made in one step. A writable image drive gathers
// what one DOS operation changes in the volume's metadata (FAT sectors,
// directory entries, the FSInfo sector) and hands it here; after a kill or a
// power cut at any moment, and the recovery that the next mount runs before
// anything reads the image, the image holds either none of the changes or
// all of them.
//
// The changes are kept first in a journal beside the image (IMAGE.qnj),
// written and synced with its folder, then written in place and synced, and
// the journal is removed. A journal found at mount is replayed when it is
// whole and dropped when it is not (it never was in effect then).
//
// File data is not journalled: it goes to clusters that are free until the
// commit that links them, so it must reach the disk before the commit; commit
// syncs the image before it writes the journal.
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

// The journal's path for an image.
std::string journal_path(const std::string& image_path);

// Puts every change into the image (open for writing as image_fd) as one
// step. false with a one-line reason; the image then holds none of the
// changes, or all of them once recover() runs.
bool commit(int image_fd, const std::string& image_path, const std::vector<change>& changes, std::string* error);

// Run at mount, before the image is read: replays or drops a journal left
// beside the image. writable false (a read-only mount) changes nothing on
// the host and refuses an image whose journal would be replayed. false with a
// one-line reason.
bool recover(int image_fd, const std::string& image_path, bool writable, std::string* error);

}  // namespace host::image_journal
