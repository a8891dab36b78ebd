// The product's start-up batch QN.BAT, its data file QUINTREL.DAT and its
// configuration file CONFIG.QN in the target directory. A usable file that
// is already there is kept, so that installing again keeps the user's data
// and settings.
#include "install/product_files.h"

#include <cstring>

#include "install/copy_file.h"
#include "install/dos_path.h"
#include "install/exit_installer.h"
#include "install/install_log.h"
#include "install/location_dialog.h"
#include "platform/dos.h"
#include "shared/buffers.h"
#include "shared/config_record.h"
#include "ui/message_box.h"

namespace {

// Room for target_path, a backslash and an 8.3 name.
constexpr int product_path_size = install_path_size + 14;

// QN.BAT is kept when the last of its first four lines starts with this.
constexpr char menu_program[] = "QUINTREL";
constexpr int batch_lines_checked = 4;
constexpr int batch_line_size = 255;  // at most 254 characters a line

// The product's menu loop: exit code 2 or more runs the menu again, 1 ends
// with the hint, 0 runs the JUMP.BAT the menu has just written.
const char* const batch_text[] = {
    "ECHO OFF\nCLS\n:START\n",
    "QUINTREL\n",
    "IF ERRORLEVEL 2 GOTO START\n",
    "IF ERRORLEVEL 1 GOTO DONE\n",
    "CLS\nJUMP.BAT\nGOTO START\n:DONE\nCLS\n",
    "ECHO Enter 'QN' for Menu.\n",
};

constexpr char data_file_name[] = "QUINTREL.DAT";
constexpr int data_file_lines = 702;

void target_file(char* path, const char* target_path, const char* name)
{
    join_dos_path(path, product_path_size, target_path, name);
}

// Shows the message and ends the program with code 1.
[[noreturn]] void fail(const char* message)
{
    message_box(message);
    exit_installer(1);
}

// Closes a file that was written; a write or the close that failed ends the
// program like a file that cannot be created. The new text is written beside
// the file and takes its place only at a successful close: after a failed
// write it is discarded, and an old file stays exactly as it was (a partly
// written one would pass for usable at the next installation).
void finish_written(dos::FILE* file, int write_failed, const char* message)
{
    write_failed |= dos::ferror(file) != 0;
    if (write_failed) {
        dos::fdiscard(file);
        fail(message);
    }
    if (dos::fclose(file) != 0) {
        fail(message);
    }
}

// True when QN.BAT exists and the last of its first four lines starts QUINTREL.
bool batch_file_usable(const char* path)
{
    dos::FILE* file = dos::fopen(path, "r");
    if (file == nullptr) {
        return false;
    }
    // The last line read stays in edit_buffer, whatever a read at the end of
    // the file leaves in its own buffer.
    char line[batch_line_size];
    edit_buffer[0] = 0;
    for (int i = 0; i < batch_lines_checked && dos::fgets(line, batch_line_size, file) != nullptr; ++i) {
        copy_text(edit_buffer, sizeof edit_buffer, line);
    }
    dos::fclose(file);
    dos::strupr(edit_buffer);
    return std::strncmp(edit_buffer, menu_program, sizeof menu_program - 1) == 0;
}

void write_batch_file(const char* target_path)
{
    static const char message[] = "Unable to create QN.BAT file.";
    char path[product_path_size];
    target_file(path, target_path, "QN.BAT");
    if (batch_file_usable(path)) {
        log_product(path, "kept", nullptr);
        return;
    }
    dos::FILE* file = dos::fopen(path, "w");
    if (file == nullptr) {
        fail(message);
    }
    int failed = 0;
    for (const char* piece : batch_text) {
        failed |= dos::fputs(piece, file) < 0;
    }
    finish_written(file, failed, message);
    log_product(path, "written", nullptr);
}

// A copy of the first QUINTREL.DAT found in the start directory or along the
// DOS PATH; 0 when copied.
int copy_found_data_file(const char* path)
{
    const char* found = dos::searchpath(data_file_name);
    if (found == nullptr) {
        return 1;
    }
    copy_text(edit_buffer, sizeof edit_buffer, found);
    const std::int16_t copied = copy_file(edit_buffer, path, copy_buffer, copy_buffer_size, no_copy_progress);
    log_copy("product", edit_buffer, path, copied);
    return copied == copy_ok ? 0 : 1;
}

void write_data_file(const char* target_path)
{
    static const char message[] = "Unable to create QUINTREL.DAT";
    char path[product_path_size];
    target_file(path, target_path, data_file_name);
    dos::FILE* existing = dos::fopen(path, "r");
    if (existing != nullptr) {
        dos::fclose(existing);
        log_product(path, "kept", nullptr);
        return;
    }
    // A failed copy leaves no file behind; the empty data file takes its
    // place, so that the target never ends without one.
    if (copy_found_data_file(path) == 0) {
        return;
    }
    dos::FILE* file = dos::fopen(path, "w");
    if (file == nullptr) {
        fail(message);
    }
    int failed = 0;
    for (int i = 0; i < data_file_lines; ++i) {
        failed |= dos::fputc('\n', file) < 0;
    }
    finish_written(file, failed, message);
    log_product(path, "written", nullptr);
}

void write_configuration_file(const char* target_path)
{
    static const char message[] = "Unable to create CONFIG.QN";
    char path[product_path_size];
    target_file(path, target_path, "CONFIG.QN");
    int have_file = 0;
    dos::FILE* existing = dos::fopen(path, "rb");
    if (existing != nullptr) {
        have_file = 1;
        dos::fread(config_record, 1, config_record_size, existing);
        dos::fclose(existing);
    }
    if (!have_file || config_record[0] != '3' || config_record[1] != '0') {
        fill_new_record(target_path);
    }
    dos::FILE* file = dos::fopen(path, "wb");
    if (file == nullptr) {
        fail(message);
    }
    const int failed = dos::fwrite(config_record, 1, config_record_size, file) != config_record_size;
    finish_written(file, failed, message);
    log_product(path, "written", nullptr);
}

}  // namespace

void write_product_files(const install_choices* choices)
{
    write_batch_file(choices->target_path);
    write_data_file(choices->target_path);
    write_configuration_file(choices->target_path);
}
