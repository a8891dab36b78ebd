// The install log's lines for the installer's own actions.
#include "install/install_log.h"

#include <cstdio>
#include <cstring>

#include "install/autoexec_rewrite.h"
#include "install/copy_file.h"
#include "install/location_dialog.h"
#include "platform/action_log.h"
#include "platform/dos.h"
#include "unpack/packed_file.h"
#include "unpack/unpack_status.h"

namespace {

// Indexed by the copy result that log_copy receives, so the order must follow the result codes: 0
// gives "copied", 5 gives "write-failed". A new code needs its word at the matching place, or
// log_copy writes it as "failed".
const char* const copy_outcomes[] = {
    "copied", "no-source", "cannot-create", "drive-full", "read-failed", "write-failed",
};

// The DOS date and time words as 1993-06-01 and 12:00:04.
void log_stamp(const dos::ftime& stamp)
{
    char date[16];
    char time[16];
    // The date word holds years since 1980 in its top seven bits, then four bits of month and five
    // of day: 0x1AC1 gives 13, 6 and 1, so 1993-06-01.
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", 1980u + (stamp.ft_date >> 9), (stamp.ft_date >> 5) & 15u,
                  stamp.ft_date & 31u);
    // Five bits of hours, six of minutes, and five that count seconds in pairs, hence the
    // doubling: 0x6002 gives 12, 0 and 2, so 12:00:04. An odd second cannot appear.
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", stamp.ft_time >> 11, (stamp.ft_time >> 5) & 63u,
                  (stamp.ft_time & 31u) * 2);
    action_log::text("date", date);
    action_log::text("time", time);
}

}  // namespace

void log_welcome(const char* choice)
{
    action_log::begin("welcome");
    action_log::text("action", choice);
    action_log::end();
}

// Called once accept_target has succeeded, so the target is already in canonical form; the source
// may still be as typed.
void log_location(const install_choices* choices)
{
    action_log::begin("location");
    action_log::text("action", "accept");
    action_log::text("source", choices->source_path);
    action_log::text("target", choices->target_path);
    action_log::text("outcome", "accepted");
    action_log::end();
}

// refuse_target calls this before it shows the box or ends an answered run, so the refusal is
// logged either way. The target is the one refused, since accept_target stores the canonical path
// only on success.
void log_location_refused(const install_choices* choices, const char* message, const char* reason)
{
    action_log::begin("location");
    action_log::text("action", "accept");
    action_log::text("source", choices->source_path);
    action_log::text("target", choices->target_path);
    action_log::text("outcome", "refused");
    action_log::text("message", message);
    if (reason != nullptr) {
        action_log::text("reason", reason);
    }
    action_log::end();
}

void log_copy(const char* stage, const char* source, const char* destination, std::int16_t result)
{
    // Tested here, before begin, so that a run without a log does not open the copied file just to
    // describe it.
    if (action_log::enabled() == 0) {
        return;
    }
    action_log::begin(stage);
    action_log::text("action", "copy");
    action_log::text("from", source);
    action_log::text("to", destination);
    if (result == copy_ok) {
        // Read back from the copy: what the drive holds now.
        const int copied = dos::open(destination, dos::open_read_only | dos::open_binary);
        dos::ftime stamp{};
        // If the copy cannot be reopened, size, date and time are left out and the outcome still
        // follows result.
        if (copied >= 0) {
            action_log::number("size", dos::filelength(copied));
            dos::getftime(copied, &stamp);
            log_stamp(stamp);
            dos::close(copied);
        }
    }
    // Both bounds are needed before indexing: a negative code or one above 5 becomes "failed"
    // instead of reading outside the table.
    const bool known =
        result >= 0 && result < static_cast<std::int16_t>(sizeof copy_outcomes / sizeof copy_outcomes[0]);
    action_log::text("outcome", known ? copy_outcomes[result] : "failed");
    action_log::end();
}

void log_jump_removed(const char* path, int result)
{
    action_log::begin("jump");
    action_log::text("action", "delete");
    action_log::text("file", path);
    action_log::text("outcome", result == 0 ? "deleted" : "failed");
    action_log::end();
}

// Runs after the extraction and the attempt to delete the packed file. A line with outcome
// "extracted" and packed-file "kept" therefore means that the deletion failed.
void log_extraction(const char* packed_path, const packed_file_report& report, int result, int deleted)
{
    action_log::begin("extract");
    action_log::text("action", "extract");
    action_log::text("file", packed_path);
    if (report.has_member) {
        action_log::text("member", report.member_name);
        action_log::number("packed", report.packed_size);
        action_log::number("unpacked", report.unpacked_size);
        if (report.decoded && report.check == check_unverified) {
            // Both check words are 0: there was nothing to compare with.
            action_log::text("crc", "unverified");
        } else if (report.decoded) {
            // The CRC computed from the data, written whenever decoding finished, even if result
            // is not 0.
            action_log::hex16("crc", report.running_crc);
        }
    }
    action_log::text("outcome", result == 0 ? "extracted" : "failed");
    if (result != 0) {
        action_log::text("reason", unpack_outcome_text(result));
    }
    action_log::text("packed-file", deleted != 0 ? "deleted" : "kept");
    action_log::end();
}

void log_autoexec_answer(char answer, char drive)
{
    // A one-character string, because the log takes text; it is used only when the answer is 'Y'.
    const char letter[2] = {drive, 0};
    action_log::begin("autoexec");
    action_log::text("action", "offer");
    action_log::text("answer", answer == 'Y' ? "yes" : "no");
    if (answer == 'Y') {
        action_log::text("boot-drive", letter);
    }
    action_log::end();
}

// The outcome word selects the fields, so callers must spell it exactly. "created" and "edited"
// read the autoexec_ globals, which must be filled before the call; other outcomes give just the
// file, the outcome and any reason.
void log_autoexec(const char* action, const char* path, const char* outcome, const char* reason)
{
    action_log::begin("autoexec");
    action_log::text("action", action);
    action_log::text("file", path);
    if (std::strcmp(outcome, "created") == 0) {
        action_log::text("new-path", autoexec_new_path);
        action_log::text("qn-line", "added");
    }
    if (std::strcmp(outcome, "edited") == 0) {
        // The first PATH line before and after (empty: none, or added),
        // QN.BAT, and the old file's copy.
        action_log::text("old-path", autoexec_old_path);
        action_log::text("new-path", autoexec_new_path);
        action_log::text("qn-line", autoexec_menu_added != 0 ? "added" : "kept");
        char line[16];
        // The backup is named in the root of the drive that path starts with: "C:\AUTOEXEC.BAT"
        // gives "C:\AUTOEXEC.QN", 14 characters and the NUL in a buffer of 16.
        std::snprintf(line, sizeof line, "%c:\\AUTOEXEC.QN", path[0]);
        action_log::text("backup", line);
    }
    action_log::text("outcome", outcome);
    if (reason != nullptr) {
        action_log::text("reason", reason);
    }
    action_log::end();
    // The new PATH and QN.BAT take effect at the next boot.
    if (std::strcmp(outcome, "created") == 0 || std::strcmp(outcome, "edited") == 0) {
        // Follows end() because this field belongs to the log's last line, not to the action just
        // written.
        action_log::closing("reboot", "needed");
    }
}

// Every outcome but "kept" counts as a write, so a file copied from the PATH reads action "write",
// outcome "copied", with its origin in "from".
void log_product(const char* path, const char* outcome, const char* from)
{
    action_log::begin("product");
    action_log::text("action", std::strcmp(outcome, "kept") == 0 ? "keep" : "write");
    action_log::text("file", path);
    action_log::text("outcome", outcome);
    if (from != nullptr) {
        action_log::text("from", from);
    }
    action_log::end();
}
