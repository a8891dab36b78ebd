// The source and target dialog: shows both directories, edits either, and
// ends once the target is on a hard drive and its directory exists. The
// target directory is entered when it exists and created when it does not;
// an accepted path edit is kept in one form.
#include "install/location_dialog.h"

#include <cstdio>
#include <cstring>

#include "install/choice_key.h"
#include "install/dos_path.h"
#include "install/install_log.h"
#include "install/screen_button.h"
#include "install/screen_text.h"
#include "install/start.h"
#include "mouse/mouse.h"
#include "platform/answers.h"
#include "platform/dos.h"
#include "platform/gfx.h"
#include "ui/bevel.h"
#include "ui/edit_field.h"
#include "ui/keys.h"
#include "ui/message_box.h"

char edit_buffer[edit_buffer_size];

namespace {

// One of the two directory rows: its text line, its button, its path in
// the record of choices.
struct location_row {
    screen_area line;
    labelled_button button;
    const char* caption;
    char (install_choices::*path)[install_path_size];
    // Every edit of the row starts from this text; nullptr: from the path.
    const char* start_value;
};

const char* const default_target = "C:\\QN";

constexpr std::int16_t value_x = 322;
constexpr std::int16_t value_right = 600;  // a shown path ends before it, inside the frame
constexpr std::int16_t field_length = 30;
constexpr std::int16_t field_text_colour = 15;
constexpr std::int16_t field_back_colour = 1;
constexpr std::int16_t label_colour = 0;
constexpr std::int16_t value_colour = 1;
constexpr std::int16_t ok_label_colour = 4;  // both letters: Enter is its key
constexpr std::int16_t face_colour = 7;
constexpr std::int16_t left_button = 1;

const location_row source_row = {
    {130, 140, 562, 148},
    {135, 240, 205, 262, 147, 248, "Source"},
    "Source drive/directory: ",
    &install_choices::source_path,
    nullptr,
};
const location_row target_row = {
    {130, 160, 562, 168},
    {285, 240, 355, 262, 297, 248, "Target"},
    "Target drive/directory: ",
    &install_choices::target_path,
    default_target,
};

const labelled_button ok_button = {435, 240, 505, 262, 463, 248, "Ok"};

constexpr placed_text instructions[] = {
    {125, 80, "Please verify the location of the Source files"},
    {125, 90, "and the Target Quintrel drive and directory."},
};

const char* const floppy_target_message = "Target must be a hard drive.";
const char* const no_target_message = "Unable to create Target.";

bool held(const screen_area& a)
{
    return mouse_hit(a.left, a.top, a.right, a.bottom, left_button) != 0;
}

// Copies text into a path buffer, cut to fit.
void set_path(char* path, const char* text)
{
    copy_text(path, install_path_size, text);
}

void set_default_paths(install_choices* choices)
{
    // "x:\" with the start drive's letter, then the start directory.
    std::snprintf(choices->source_path, install_path_size, "%c:\\%s", 'A' + start_drive, start_directory);
    set_path(choices->target_path, default_target);
}

// A row's path after its caption; one too long for the line shows its tail
// after "...". The buffer keeps the whole path.
void draw_value(const location_row& row, const install_choices* choices)
{
    const char* path = choices->*row.path;
    constexpr std::size_t cells = (value_right - value_x) / 8;
    const std::size_t length = std::strlen(path);
    gfx::moveto(value_x, row.line.top);
    if (length > cells) {
        text_next(value_colour, "...");
        text_next(value_colour, path + length - (cells - 3));
    } else {
        text_next(value_colour, path);
    }
}

void clear_value(const location_row& row)
{
    gfx::setfillstyle(gfx::SOLID_FILL, face_colour);
    gfx::bar(value_x, row.line.top, value_right, row.line.bottom);
}

// The screen from top to bottom: the instructions, the two lines, the tray
// and its three buttons.
void draw_dialog(const install_choices* choices)
{
    clear_work_area();
    for (const placed_text& l : instructions) {
        text_at(l.x, l.y, label_colour, l.text);
    }
    const location_row* const rows[] = {&source_row, &target_row};
    for (const location_row* row : rows) {
        text_at(row->line.left, row->line.top, label_colour, row->caption);
        draw_value(*row, choices);
    }
    draw_bevel(button_tray.left, button_tray.top, button_tray.right, button_tray.bottom, 0);
    for (const location_row* row : rows) {
        draw_button(row->button.left, row->button.top, labelled_button_type);
        key_label(row->button.label_x, row->button.label_y, row->button.label);
    }
    draw_button(ok_button.left, ok_button.top, labelled_button_type);
    text_at(ok_button.label_x, ok_button.label_y, ok_label_colour, ok_button.label);
    show_pointer_if_mouse();
}

// True when an accepted field holds the first cells of a path too long for
// the field, unchanged: the path is kept whole rather than cut to the cells
// (a deep start directory gives such a default source).
bool shows_unchanged(const char* path, const char* accepted)
{
    const auto cells = static_cast<std::size_t>(field_length);
    return std::strlen(path) > cells && std::strlen(accepted) == cells && std::strncmp(path, accepted, cells) == 0;
}

// An accepted edit in edit_buffer goes into the row's path.
void keep_edit(const location_row& row, install_choices* choices)
{
    char* path = choices->*row.path;
    normalise_location(edit_buffer);
    set_path(path, edit_buffer);
    // Kept the way DOS names it where it can be; a target that cannot
    // be is refused at Ok, a source is taken as typed.
    char canonical[install_path_size];
    if (canonical_dos_path(canonical, sizeof canonical, path) == 0) {
        set_path(path, canonical);
    }
}

void draw_row_value(const location_row& row, const install_choices* choices)
{
    hide_pointer_if_mouse();
    clear_value(row);
    draw_value(row, choices);
}

// The Source and Target actions: the edit runs on a copy in edit_buffer,
// which goes back into the path only when the user accepts it.
void edit_row(const location_row& row, install_choices* choices)
{
    char* path = choices->*row.path;
    press_button(row.button);
    if (row.start_value != nullptr) {
        set_path(path, row.start_value);
    }
    copy_text(edit_buffer, edit_buffer_size, path);
    // Nothing of a long path stays to the right of the field.
    hide_pointer_if_mouse();
    clear_value(row);
    if (edit_field(field_length, value_x, row.line.top, field_text_colour, field_back_colour, field_upper_case,
                   edit_buffer) == 0 &&
        !shows_unchanged(path, edit_buffer)) {
        keep_edit(row, choices);
    }
    draw_row_value(row, choices);
    draw_bevel(row.button.left, row.button.top, row.button.right, row.button.bottom, 1);
    show_pointer_if_mouse();
}

// A target that cannot be used: the box for the user, or the end of an
// answered run with the same text. Standard error and the log get the
// reason behind it (nullptr: none but the message).
void refuse_target(const install_choices* choices, const char* message, const char* reason)
{
    const char* target_path = choices->target_path;
    log_location_refused(choices, message, reason);
    if (answers::given() != 0) {
        answers::refuse("target", target_path, message, reason);
    }
    char line[install_path_size + 320];
    std::snprintf(line, sizeof line, "target %s: %s%s%s", target_path[0] != 0 ? target_path : "(empty)", message,
                  reason != nullptr ? " " : "", reason != nullptr ? reason : "");
    dos::explain(line);
    message_box(message);
}

// Why a target is no path to a directory: canonical_dos_path's fault, in
// reason (of size bytes).
void describe_fault(char* reason, std::size_t size, int fault, const char* target_path)
{
    if (fault == canonical_no_drive) {
        std::snprintf(reason, size, "%s names no drive", target_path[0] != 0 ? target_path : "an empty path");
    } else if (fault == canonical_drive_unknown) {
        copy_text(reason, size, dos::failure_reason());
    } else if (fault == canonical_above_root) {
        std::snprintf(reason, size, "%s climbs above the root", target_path);
    } else {
        std::snprintf(reason, size, "%s is longer than a DOS path", target_path);
    }
}

// The Ok action: true once the target directory exists.
bool accept_target(install_choices* choices)
{
    char* target_path = choices->target_path;
    press_button(ok_button);
    // Checked before any drive is selected: a floppy drive is never touched.
    if (target_path[0] == 'A' || target_path[0] == 'B') {
        refuse_target(choices, floppy_target_message, nullptr);
        return false;
    }
    // Only the canonical path goes on: a ".." above the root, or a drive
    // whose current directory is not known, makes no usable target.
    char canonical[install_path_size];
    char reason[256];
    const int fault = canonical_dos_path(canonical, sizeof canonical, target_path);
    if (fault != 0) {
        describe_fault(reason, sizeof reason, fault, target_path);
        refuse_target(choices, no_target_message, reason);
        return false;
    }
    if (make_target_directory(canonical) != 0) {
        copy_text(reason, sizeof reason, dos::failure_reason());
        refuse_target(choices, no_target_message, reason[0] != 0 ? reason : nullptr);
        return false;
    }
    set_path(target_path, canonical);
    return true;
}

// Buttons and text lines first, then the keyboard.
std::int16_t poll_choice()
{
    for (;;) {
        if (button_held(source_row.button) || held(source_row.line)) {
            return 'S';
        }
        if (button_held(target_row.button) || held(target_row.line)) {
            return 'T';
        }
        if (button_held(ok_button)) {
            return key_enter;
        }
        if (dos::kbhit() != 0) {
            return read_choice_key();
        }
    }
}

// An answered row takes the answer as if typed into its field (in upper
// case) and accepted.
void take_answer(const location_row& row, install_choices* choices, const char* question)
{
    const char* answer = answers::take(question);
    if (answer != nullptr) {
        copy_text(edit_buffer, edit_buffer_size, answer);
        dos::strupr(edit_buffer);
        keep_edit(row, choices);
        draw_row_value(row, choices);
        show_pointer_if_mouse();
    }
}

// In an answered run the rows take their answers and Ok is pressed once.
std::int16_t next_choice(install_choices* choices)
{
    if (answers::given() == 0) {
        return poll_choice();
    }
    answers::pause();
    take_answer(source_row, choices, "source");
    take_answer(target_row, choices, "target");
    answers::pause();
    return key_enter;
}

}  // namespace

void location_dialog(install_choices* choices)
{
    set_default_paths(choices);
    draw_dialog(choices);
    for (;;) {
        std::int16_t choice = next_choice(choices);
        if (choice == key_enter) {
            if (accept_target(choices)) {
                answers::note("source", choices->source_path);
                answers::note("target", choices->target_path);
                log_location(choices);
                return;
            }
        } else if (choice == 'S') {
            edit_row(source_row, choices);
        } else if (choice == 'T') {
            edit_row(target_row, choices);
        }
    }
}

std::int16_t make_target_directory(const char* path)
{
    // Only an upper-case drive letter can name a drive; anything else is
    // refused without asking DOS to select it.
    if (path[0] < 'A' || path[0] > 'Z') {
        return 1;
    }
    int drive = path[0] - 'A';
    dos::setdisk(drive);
    if (dos::getdisk() != drive) {
        return 1;
    }
    const char* colon = std::strrchr(path, ':');
    const char* directory = colon != nullptr ? colon + 1 : path;
    if (dos::chdir(directory) != 0 && dos::mkdir(directory) != 0) {
        dos::setdisk(start_drive);
        return 1;
    }
    restore_start_directory();
    return 0;
}

void enter_target_directory(const char* target_path)
{
    dos::setdisk(target_path[0] - 'A');
    dos::chdir(target_path);
}

void normalise_location(char* text)
{
    std::size_t n = std::strlen(text);
    if (n == 0) {
        return;
    }
    if (text[n - 1] == '\\') {
        if (n == 1 || text[n - 2] != ':') {
            text[n - 1] = 0;
        }
    } else if (text[n - 1] == ':' && n + 1 < static_cast<std::size_t>(install_path_size)) {
        text[n] = '\\';
        text[n + 1] = 0;
    }
}
