// The AUTOEXEC.BAT stage: the offer, the answer No, the boot-drive entry and
// the edit of the boot drive's AUTOEXEC.BAT.
#include "install/autoexec.h"

#include <cstdio>

#include "install/autoexec_rewrite.h"
#include "install/choice_key.h"
#include "install/copy_file.h"
#include "install/dos_path.h"
#include "install/exit_installer.h"
#include "install/install_log.h"
#include "install/location_dialog.h"
#include "install/manual_change_notice.h"
#include "install/screen_button.h"
#include "install/screen_text.h"
#include "install/start.h"
#include "mouse/mouse.h"
#include "platform/answers.h"
#include "platform/dos.h"
#include "platform/gfx.h"
#include "shared/buffers.h"
#include "ui/bevel.h"
#include "ui/edit_field.h"
#include "ui/keys.h"

namespace {

const placed_text offer_lines[] = {
    {110, 80, "The Quintrel directory must be in the PATH to allow"},
    {110, 90, "the menuing system to work correctly. Also, the last"},
    {110, 100, "line in AUTOEXEC.BAT must be QN.BAT to start Quintrel"},
    {110, 110, "each time the system is powered up."},
    {135, 140, "Would you like these changes made for you?"},
};

const labelled_button yes_button = {205, 240, 275, 262, 230, 248, "Yes"};
const labelled_button no_button = {374, 240, 444, 262, 401, 248, "No"};

constexpr char no_heading_1[] = "Make sure that you make these changes yourself and";
constexpr char no_heading_2[] = " re-boot the system before using Quintrel.          ";

constexpr std::int16_t drive_prompt_x = 180, drive_prompt_y = 160;
constexpr char drive_prompt[] = "Enter the Boot drive:";
constexpr std::int16_t drive_field_x = 356, drive_field_y = 160, drive_field_cells = 2;
constexpr char default_drive[] = "C:";

constexpr char autoexec_name[] = ":\\AUTOEXEC.BAT";

// Why a rewrite left the file as it was, by rewrite result.
const char* const rewrite_problems[] = {
    "",
    "a line is longer than 4095 characters",
    "cannot write the temporary file",
    "a PATH line holds a NUL byte",
    "the file cannot be read to its end",
};
constexpr char backup_name[] = ":\\AUTOEXEC.QN";
constexpr char temporary_name[] = ":\\~~~QN~~~.TMP";

void draw_offer()
{
    clear_work_area();
    for (const placed_text& line : offer_lines) {
        text_at(line.x, line.y, gfx::BLACK, line.text);
    }
    draw_bevel(button_tray.left, button_tray.top, button_tray.right, button_tray.bottom, 0);
    // Both buttons, then both labels.
    const labelled_button* const buttons[] = {&yes_button, &no_button};
    for (const labelled_button* button : buttons) {
        draw_button(button->left, button->top, labelled_button_type);
    }
    for (const labelled_button* button : buttons) {
        key_label(button->label_x, button->label_y, button->label);
    }
    show_pointer_if_mouse();
}

// 'Y' or 'N'; Enter counts as Y and Esc as N.
int wait_for_answer()
{
    if (answers::given() != 0) {
        answers::pause();
        const char* answer = answers::take("autoexec");
        if (answer == nullptr) {
            answers::refuse("autoexec", nullptr, "the AUTOEXEC.BAT offer needs an answer (yes or no)", nullptr);
        }
        return answer[0] == 'y' ? 'Y' : 'N';
    }
    for (;;) {
        if (button_held(yes_button)) {
            return 'Y';
        }
        if (button_held(no_button)) {
            return 'N';
        }
        if (dos::kbhit()) {
            const std::int16_t key = read_choice_key();
            if (key == 'Y' || key == key_enter) {
                return 'Y';
            }
            if (key == 'N' || key == key_esc) {
                return 'N';
            }
        }
    }
}

void answer_no()
{
    press_button(no_button);
    dos::delay(100);
    draw_manual_change_screen(no_heading_1, no_heading_2);
    wait_for_ok();
    press_ok_button();
}

// The boot drive's letter, upper case, from the drive field; asks again from
// "C:" until the entry starts with a letter. Esc means C.
char enter_boot_drive()
{
    if (answers::given() != 0) {
        answers::pause();
        const char* answer = answers::take("boot-drive");
        return answer != nullptr ? answer[0] : default_drive[0];
    }
    for (;;) {
        copy_text(edit_buffer, sizeof edit_buffer, default_drive);
        if (edit_field(drive_field_cells, drive_field_x, drive_field_y, gfx::WHITE, gfx::BLUE, field_upper_case,
                       edit_buffer) != 0) {
            return 'C';
        }
        if (dos::isalpha(static_cast<unsigned char>(edit_buffer[0]))) {
            return static_cast<char>(dos::toupper(static_cast<unsigned char>(edit_buffer[0])));
        }
    }
}

// A boot drive without AUTOEXEC.BAT gets a new one of three lines. Nothing
// of a new file that could not be written whole stays behind. 0 when
// written.
int write_new_autoexec(const char* path, const char* target_path)
{
    dos::FILE* file = dos::fopen(path, "w");
    if (file == nullptr) {
        return 1;
    }
    std::snprintf(autoexec_new_path, sizeof autoexec_new_path, "PATH %s", target_path);
    const int written = dos::fprintf(file, "%s", autoexec_new_path);
    const int rest = dos::fprintf(file, "\nPROMPT $p$g\nQN.BAT");
    const int failed = written < 0 || rest < 0 || dos::ferror(file) != 0;
    // Either way nothing half-written is left: a discarded or failed new
    // file never takes the name.
    if (failed) {
        dos::fdiscard(file);
        return 1;
    }
    return dos::fclose(file) != 0 ? 1 : 0;
}

// The temporary file is not needed any more: abandoned unfinished when
// still open, and gone from the drive.
void drop_temporary(dos::FILE* temporary, const char* temporary_path)
{
    if (temporary != nullptr) {
        dos::fdiscard(temporary);
    }
    dos::unlink(temporary_path);
}

// After a failed replacement: when AUTOEXEC.BAT is no longer there, the
// backup just made goes back in its place, so that the drive keeps its
// start-up file. A replacement that left the old file does not write it.
void restore_when_gone(const char* autoexec_path, const char* backup_path)
{
    dos::FILE* still_there = dos::fopen(autoexec_path, "rb");
    if (still_there != nullptr) {
        dos::fclose(still_there);
        return;
    }
    copy_file(backup_path, autoexec_path, copy_buffer, copy_buffer_size, no_copy_progress);
}

// Rewrites the open AUTOEXEC.BAT into the temporary file, saves the old file
// as AUTOEXEC.QN and copies the new text over it. A text the rewrite leaves
// as it is writes neither file. On a failure the user sees the notice and
// the drive keeps AUTOEXEC.BAT with the old text.
void edit_autoexec(dos::FILE* autoexec, const char* autoexec_path, char drive, const char* target_path)
{
    char temporary_path[sizeof temporary_name + 1];
    char backup_path[sizeof backup_name + 1];
    std::snprintf(temporary_path, sizeof temporary_path, "%c%s", drive, temporary_name);
    std::snprintf(backup_path, sizeof backup_path, "%c%s", drive, backup_name);

    dos::FILE* temporary = dos::fopen(temporary_path, "wb");
    if (temporary == nullptr) {
        dos::fclose(autoexec);
        log_autoexec("edit", autoexec_path, "failed", "cannot create the temporary file");
        show_manual_change_notice();
        return;
    }
    std::int16_t changed = 0;
    const std::int16_t rewritten = rewrite_autoexec(autoexec, temporary, target_path, &changed);
    dos::fclose(autoexec);
    // A text that needs no change writes nothing, also where the temporary
    // file could not take it: a second installation leaves the file and
    // the backup of the user's own text as they are.
    const int read_whole = rewritten == rewrite_ok || rewritten == rewrite_write_failed;
    const int nothing_to_change = read_whole && changed == 0;
    if (nothing_to_change || rewritten != rewrite_ok) {
        drop_temporary(temporary, temporary_path);
        if (nothing_to_change) {
            log_autoexec("keep", autoexec_path, "kept", "the target is on its PATH and QN.BAT ends it");
        } else {
            log_autoexec("edit", autoexec_path, "failed", rewrite_problems[rewritten]);
            show_manual_change_notice();
        }
        return;
    }
    if (dos::fclose(temporary) != 0) {
        drop_temporary(nullptr, temporary_path);
        log_autoexec("edit", autoexec_path, "failed", rewrite_problems[rewrite_write_failed]);
        show_manual_change_notice();
        return;
    }

    if (copy_file(autoexec_path, backup_path, copy_buffer, copy_buffer_size, no_copy_progress) != copy_ok) {
        drop_temporary(nullptr, temporary_path);
        log_autoexec("edit", autoexec_path, "failed", "cannot write the backup AUTOEXEC.QN");
        show_manual_change_notice();
        return;
    }
    if (copy_file(temporary_path, autoexec_path, copy_buffer, copy_buffer_size, no_copy_progress) == copy_ok) {
        autoexec_changed = 1;
        log_autoexec("edit", autoexec_path, "edited", nullptr);
    } else {
        restore_when_gone(autoexec_path, backup_path);
        log_autoexec("edit", autoexec_path, "failed", "cannot replace the file");
        show_manual_change_notice();
    }
    drop_temporary(nullptr, temporary_path);
}

void answer_yes(const char* target_path)
{
    press_button(yes_button);
    text_at(drive_prompt_x, drive_prompt_y, gfx::BLACK, drive_prompt);

    const char drive = enter_boot_drive();
    const char letter[2] = {drive, 0};
    answers::note("boot-drive", letter);
    log_autoexec_answer('Y', drive);
    std::snprintf(edit_buffer, sizeof edit_buffer, "%c%s", drive, autoexec_name);

    dos::FILE* autoexec = dos::fopen(edit_buffer, "rb");
    if (autoexec == nullptr) {
        if (write_new_autoexec(edit_buffer, target_path) != 0) {
            log_autoexec("create", edit_buffer, "failed", "cannot write the new file");
            show_manual_change_notice();
        } else {
            log_autoexec("create", edit_buffer, "created", nullptr);
        }
        return;
    }
    edit_autoexec(autoexec, edit_buffer, drive, target_path);
}

}  // namespace

void update_autoexec(const install_choices* choices)
{
    draw_offer();
    if (wait_for_answer() == 'Y') {
        answers::note("autoexec", "yes");
        answer_yes(choices->target_path);
    } else {
        answers::note("autoexec", "no");
        log_autoexec_answer('N', 0);
        answer_no();
    }
}
