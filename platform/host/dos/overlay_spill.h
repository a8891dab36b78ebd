// The file data a dry run's overlay holds: in memory up to a bound shared
// by all of it, and beyond the bound in files of a private temporary
// folder, read back as the overlay's reads need them.
//
// The folder is made with mkdtemp under $TMPDIR (or /tmp when it is unset
// or empty), mode 0700, the first time data crosses the bound; it is never
// inside a mounted drive's folder. It is named
// "qninst-dry-PID-N-START-NS-BOOT-XXXXXX", the fields of the replacing
// writer's temporary files. Each file in it is opened with O_EXCL and
// O_NOFOLLOW and unlinked at once, so that its data goes with the process
// however that ends; the folder itself goes when the process exits, and a
// folder left by a process killed outright is removed by the next run that
// makes one beside it, once the temporary files' rules prove its owner gone.
#pragma once

#include <cstddef>
#include <string>

namespace host::dos_state {

// The bound: 64 MiB, lowered by QNINST_DRY_RUN_MEMORY (a number of bytes).
std::size_t overlay_memory_bound();

// The data of one file, as long as the file is; move-only. A moved-from
// or new one is empty.
class overlay_data {
public:
    overlay_data() = default;
    overlay_data(const overlay_data&) = delete;
    overlay_data& operator=(const overlay_data&) = delete;
    overlay_data(overlay_data&& other) noexcept;
    overlay_data& operator=(overlay_data&& other) noexcept;
    ~overlay_data();

    long long size() const
    {
        return size_;
    }
    // Writes count bytes at offset at, what lies between the end and at
    // becoming zeros: false, with why said, when the data could not grow
    // (the spill folder not made, a spill file not written).
    bool write(long long at, const void* bytes, std::size_t count, std::string* why);
    // Up to count bytes from at: how many, 0 at the end, -1 when a spill
    // file could not be read.
    long long read(long long at, void* bytes, std::size_t count) const;
    // The whole data: false when a spill file could not be read.
    bool whole(std::string* text) const;

private:
    void clear();

    std::string memory_;
    int fd_ = -1;
    long long size_ = 0;
};

// The spill folder's name up to its mkdtemp letters, for a process with
// these fields (those of temporary_files::own_identity) and a counter.
std::string spill_folder_start(long pid, unsigned counter, unsigned long long start, unsigned long long pid_namespace,
                               const std::string& boot);

}  // namespace host::dos_state
