// What the install log says about the installer's actions: one line each,
// written through platform/action_log.h, so nothing at all without --log.
#pragma once

#include <cstdint>

struct install_choices;
struct packed_file_report;

// The welcome screen's choice: "install" or "cancel".
void log_welcome(const char* choice);
// The dialog accepted the choices: their source_path and target_path.
void log_location(const install_choices* choices);
// The dialog refused the choices' target_path at Ok: the message shown and
// the reason behind it (nullptr: none but the message).
void log_location_refused(const install_choices* choices, const char* message, const char* reason);
// A copy from source to destination and its copy_file result; a copied
// file's size and DOS date and time, as it landed.
void log_copy(const char* stage, const char* source, const char* destination, std::int16_t result);
// A stale JUMP.BAT deleted (dos::unlink's result).
void log_jump_removed(const char* path, int result);
// A packed file of the target directory extracted (result 0) or not; its
// member, packed and unpacked size and the CRC of the data decoded, and
// whether the packed file was deleted.
void log_extraction(const char* packed_path, const packed_file_report& report, int result, int deleted);
// The AUTOEXEC.BAT offer answered: 'Y' with the boot drive, or 'N'.
void log_autoexec_answer(char answer, char drive);
// What became of AUTOEXEC.BAT: action "edit", "create" or "keep", outcome
// "edited", "created", "kept" or "failed", with the reason (nullptr: none).
// An edit names the old and new PATH lines and the backup, a file created
// its PATH line (autoexec_new_path both); a file edited or created makes
// the log's last line say "reboot=needed".
void log_autoexec(const char* action, const char* path, const char* outcome, const char* reason);
// A product file "written", "kept", or "copied" from a file found along
// the PATH (from, else nullptr).
void log_product(const char* path, const char* outcome, const char* from);
