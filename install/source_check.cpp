// --check-source: what the copy pass and the extraction pass would meet,
// found before either runs, with the decoder the extraction uses.
#include "install/source_check.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "install/copy_file.h"
#include "install/dos_path.h"
#include "install/location_dialog.h"
#include "platform/dos.h"
#include "unpack/packed_file.h"
#include "unpack/unpack_status.h"

namespace {

constexpr const char* const default_check_target = "C:\\QN";

// The sizes found, by install_table row: the file's and, for a packed
// file, its member's (0 when it has none or could not be read).
struct row_sizes {
    long file;
    long member;
    char member_name[16];
};

row_sizes sizes[install_table_rows];
int problems;

void problem_line(const char* path, const char* text)
{
    dos::printf("%s: %s\n", path, text);
    ++problems;
}

// A path as the location dialog takes it: upper case, normalised.
void take_path(char* path, const char* given)
{
    std::snprintf(path, install_path_size, "%s", given);
    dos::strupr(path);
    normalise_location(path);
}

// Whether the file is there, and how long it is.
long length_of(const char* path)
{
    const int handle = dos::open(path, dos::open_read_only | dos::open_binary);
    if (handle < 0) {
        return -1;
    }
    const long length = dos::filelength(handle);
    dos::close(handle);
    return length;
}

// Decodes the member of a packed file without writing it: it must decode
// to its end and its check words must not say it is damaged.
void check_member(const char* path, row_sizes* row)
{
    packed_file_report report{};
    const int result = test_packed_file(path, &report);
    if (result != unpack_ok) {
        problem_line(path, unpack_outcome_text(result));
        return;
    }
    if (!report.has_member) {
        problem_line(path, "the packed file holds no member");
        return;
    }
    if (report.check == check_damaged) {
        char text[120];
        std::snprintf(text, sizeof text,
                      "damaged: neither the trailer word %04X nor header word 16 %04X equals the running CRC %04X",
                      report.trailer_word, report.word_16, report.running_crc);
        problem_line(path, text);
        return;
    }
    row->member = static_cast<long>(report.unpacked_size);
    std::snprintf(row->member_name, sizeof row->member_name, "%.12s", report.member_name);  // a bare 8.3 name
}

// The most the target's drive holds of the installation at once: all the
// copies, then, as each member is written, the members so far beside the
// packed files not yet deleted. Without a copy pass the packed files are
// on the drive already and only what the members add counts.
long long peak_bytes(bool copied)
{
    long long on_drive = 0;
    if (copied) {
        for (const row_sizes& row : sizes) {
            on_drive += row.file > 0 ? row.file : 0;
        }
    }
    long long peak = on_drive;
    for (int i = 2; i < install_table_rows; ++i) {
        on_drive += sizes[i].member;
        peak = on_drive > peak ? on_drive : peak;
        on_drive -= sizes[i].member > 0 ? sizes[i].file : 0;  // a failed member keeps its packed file
    }
    return peak;
}

void check_room(const char* source, const char* target)
{
    char text[160];
    const int drive = target[0] - 'A';
    const long long free_bytes =
        target[0] >= 'A' && target[0] <= 'Z' && target[1] == ':' ? dos::diskfree(drive + 1) : -1;
    if (free_bytes < 0) {
        std::snprintf(text, sizeof text, "the target's drive %c: is not mounted", target[0]);
        problem_line(target, text);
        return;
    }
    for (int i = 2; i < install_table_rows; ++i) {
        if (sizes[i].member > free_bytes) {
            char path[install_path_size + 16];
            join_dos_path(path, sizeof path, source, install_table[i]);
            std::snprintf(text, sizeof text,
                          "its member %s (%ld bytes) does not fit in the %lld bytes free on %c:", sizes[i].member_name,
                          sizes[i].member, free_bytes, target[0]);
            problem_line(path, text);
        }
    }
    const long long peak = peak_bytes(std::strcmp(source, target) != 0);
    if (peak > free_bytes) {
        std::snprintf(text, sizeof text, "the installation needs %lld bytes on %c: at its fullest, %lld are free", peak,
                      target[0], free_bytes);
        problem_line(target, text);
    }
}

}  // namespace

int check_source(const char* source, const char* target)
{
    char source_dir[install_path_size];
    char target_dir[install_path_size];
    if (source != nullptr) {
        take_path(source_dir, source);
    } else {
        char directory[dos::MAXDIR];
        if (dos::getcurdir(0, directory) != 0) {
            directory[0] = '\0';
        }
        std::snprintf(source_dir, sizeof source_dir, "%c:\\%s", 'A' + dos::getdisk(), directory);
    }
    take_path(target_dir, target != nullptr ? target : default_check_target);
    problems = 0;
    std::memset(sizes, 0, sizeof sizes);
    for (int i = 0; i < install_table_rows; ++i) {
        char path[install_path_size + 16];
        join_dos_path(path, sizeof path, source_dir, install_table[i]);
        sizes[i].file = length_of(path);
        if (sizes[i].file < 0) {
            problem_line(path, "missing from the source");
        } else if (i >= 2) {
            check_member(path, &sizes[i]);
        }
    }
    check_room(source_dir, target_dir);
    if (problems == 0) {
        dos::printf("%s: the eleven distribution files are there, every packed member decodes and fits on %c:\n",
                    source_dir, target_dir[0]);
    }
    return problems == 0 ? 0 : 1;
}
