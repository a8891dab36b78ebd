// The uninstall screen: a heading with the target, the list of what the
// uninstall is going to do, and Ok and Cancel in the sunken tray, drawn
// in the main window as the installer's screens are.
#include "install/uninstall_screen.h"

#include <cstdio>
#include <cstring>

#include "install/choice_key.h"
#include "install/screen_button.h"
#include "install/start.h"
#include "mouse/mouse.h"
#include "platform/dos.h"
#include "platform/gfx.h"
#include "ui/bevel.h"
#include "ui/keys.h"

namespace {

constexpr std::int16_t heading_y = 62;
constexpr std::int16_t note_y = 78;
constexpr std::int16_t list_x = 50;
constexpr std::int16_t list_y = 96;
constexpr std::int16_t row_height = 10;
constexpr std::int16_t centre_x = 320;
constexpr std::int16_t char_width = 8;
// Characters of a row: from list_x to the work area's right edge.
constexpr int row_chars = 69;
// The column of what a row's verb acts on: "Restore" and a blank.
constexpr int verb_chars = 8;

constexpr char heading_lead[] = "Uninstall Quintrel 3.01 from ";
constexpr char note[] = "Ok makes these changes. Cancel leaves everything as it is.";
constexpr char nothing_left[] = "Nothing is left to remove.";

// text centred on the screen at y, cut to the work area's width.
void centred(std::int16_t y, std::int16_t colour, const char* text)
{
    char shown[row_chars + 1];
    std::snprintf(shown, sizeof shown, "%s", text);
    const std::int16_t width = static_cast<std::int16_t>(std::strlen(shown) * char_width);
    text_at(static_cast<std::int16_t>(centre_x - width / 2), y, colour, shown);
}

// A row of the list: its first word in black, the rest in blue from the
// column after the longest verb.
void list_row(int row, const char* line)
{
    char shown[row_chars + 1];
    std::snprintf(shown, sizeof shown, "%s", line);
    const std::int16_t y = static_cast<std::int16_t>(list_y + row * row_height);
    char* rest = std::strchr(shown, ' ');
    if (rest != nullptr) {
        *rest = 0;
    }
    text_at(list_x, y, gfx::BLACK, shown);
    if (rest != nullptr) {
        char object[row_chars + 1];
        std::snprintf(object, sizeof object - verb_chars, "%s", rest + 1);
        text_at(list_x + verb_chars * char_width, y, gfx::BLUE, object);
    }
}

}  // namespace

void draw_uninstall_screen(const char* target, const char* const* lines, int count)
{
    clear_work_area();
    char heading[row_chars + 1];
    std::snprintf(heading, sizeof heading, "%s%s", heading_lead, target);
    centred(heading_y, gfx::RED, heading);
    centred(note_y, gfx::BLACK, note);
    if (count == 0) {
        text_at(list_x, list_y, gfx::BLACK, nothing_left);
    }
    const int shown = count > uninstall_rows ? uninstall_rows - 1 : count;
    for (int row = 0; row < shown; ++row) {
        list_row(row, lines[row]);
    }
    if (shown < count) {
        char more[32];
        std::snprintf(more, sizeof more, "and %d more", count - shown);
        text_at(list_x, static_cast<std::int16_t>(list_y + shown * row_height), gfx::BLACK, more);
    }
    draw_bevel(button_tray.left, button_tray.top, button_tray.right, button_tray.bottom, 0);
    const labelled_button* const buttons[] = {&uninstall_ok_button, &uninstall_cancel_button};
    for (const labelled_button* button : buttons) {
        draw_button(button->left, button->top, labelled_button_type);
    }
    for (const labelled_button* button : buttons) {
        key_label(button->label_x, button->label_y, button->label);
    }
}

int confirm_uninstall(const char* target, const char* const* lines, int count)
{
    if (!start_graphics()) {
        return 0;
    }
    draw_uninstall_screen(target, lines, count);
    show_pointer_if_mouse();
    int chosen = -1;
    while (chosen < 0) {
        if (button_held(uninstall_ok_button)) {
            chosen = 1;
        } else if (button_held(uninstall_cancel_button)) {
            chosen = 0;
        } else if (dos::kbhit() != 0) {
            const std::int16_t key = read_choice_key();
            if (key == 'O' || key == key_enter) {
                chosen = 1;
            } else if (key == 'C' || key == key_esc) {
                chosen = 0;
            }
        }
    }
    press(chosen != 0 ? uninstall_ok_button : uninstall_cancel_button);
    gfx::closegraph();
    return chosen;
}
