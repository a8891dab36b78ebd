// The welcome screen: heading, the product's description, and the Install
// and Cancel buttons in their sunken tray.
#include "install/welcome.h"

#include "install/screen_text.h"
#include "mouse/mouse.h"
#include "ui/bevel.h"

namespace {

struct text_line {
    std::int16_t x, y, colour;
    const char* text;
};

// Each x is worked out by hand. At 8 pixels a character, the heading's 26 characters span 208 from
// x 216 and so centre on 320; new wording needs a new x.
constexpr text_line welcome_lines[] = {
    {216, 70, 4, "Welcome to Quintrel 3.01 !"},
    {90, 100, 0, "This product was designed to maximize your productivity"},
    {90, 110, 0, "by minimizing the time and trouble often encountered when"},
    {90, 120, 0, "accessing the software on your hard drive. If you don't"},
    {90, 130, 0, "have the time or the desire to worry about a program's"},
    {90, 140, 0, "specific startup requirements each time you sit down to"},
    {90, 150, 0, "do some serious work (or serious play), Quintrel can be"},
    {90, 160, 0, "the easiest way to make life easier."},
};

constexpr std::int16_t caption_colour = 1;

// Each button with the two caption lines under it.
struct captioned_button {
    // Points at the constant in welcome.h that the welcome loop also polls, so the drawn button
    // and the tested one cannot drift apart.
    const labelled_button* button;
    placed_text caption[2];
};

constexpr captioned_button welcome_buttons[] = {
    {&install_button, {{198, 254, "Install the"}, {186, 264, "Quintrel Files"}}},
    {&cancel_button, {{355, 254, "Quit, do not"}, {351, 264, "install files"}}},
};

constexpr std::int16_t tray_left = 80;
constexpr std::int16_t tray_top = 200;
constexpr std::int16_t tray_right = 560;
constexpr std::int16_t tray_bottom = 290;

}  // namespace

// Does not clear the work area first: it relies on start_graphics having just painted an empty
// window, and the caller shows the pointer afterwards.
void draw_welcome()
{
    hide_pointer_if_mouse();
    for (const text_line& l : welcome_lines) {
        text_at(l.x, l.y, l.colour, l.text);
    }
    // The tray goes down before the buttons and captions that lie inside it.
    draw_bevel(tray_left, tray_top, tray_right, tray_bottom, 0);
    for (const captioned_button& c : welcome_buttons) {
        // Only the corner is passed; the size comes from the type, so a button's right and bottom
        // must stay 70 and 22 beyond it.
        draw_button(c.button->left, c.button->top, labelled_button_type);
        key_label(c.button->label_x, c.button->label_y, c.button->label);
        for (const placed_text& l : c.caption) {
            text_at(l.x, l.y, caption_colour, l.text);
        }
    }
}
