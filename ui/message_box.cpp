// Modal message boxes: one line of text over the middle of the screen, with
// Ok (or Esc and Ok) buttons; what the box covered is put back on closing.
#include "ui/message_box.h"

#include <cstring>

#include "mouse/mouse.h"
#include "platform/action_log.h"
#include "platform/answers.h"
#include "platform/dos.h"
#include "platform/gfx.h"
#include "shared/buffers.h"
#include "shared/config_record.h"
#include "ui/bevel.h"
#include "ui/keys.h"

namespace {

constexpr int box_left = 190;
constexpr int box_top = 130;
constexpr int box_right = 440;
constexpr int box_bottom = 200;

// colour_scheme slots the boxes draw in.
constexpr int band_slot = 5;
constexpr int face_slot = 6;
constexpr int text_slot = 7;
constexpr int label_slot = 11;

// Buttons: draw_button type 3, each covering (x, 168, x + 54, 186).
constexpr std::int16_t button_type = 3;
constexpr std::int16_t button_top = 168;
constexpr std::int16_t button_bottom = 186;
constexpr std::int16_t button_width = 54;
constexpr int label_y = 174;
constexpr int text_y = 147;
constexpr int text_centre = 317;

// A frame's buttons and the key a press on each stands for.
struct frame_buttons {
    int count;
    std::int16_t x[3];
    int code[3];
};

// Indexed by frame type; any other type has no buttons.
constexpr int ok_frame = 1;
constexpr int esc_ok_frame = 2;
constexpr frame_buttons frame_types[] = {
    {0, {}, {}},
    {1, {288}, {key_esc}},                  // message_box: Ok
    {2, {247, 328}, {key_esc, key_enter}},  // message_box_esc_ok: Esc, Ok
    {3, {218, 288, 358}, {}},               // called by nothing
};
constexpr int frame_type_count = sizeof frame_types / sizeof frame_types[0];

void write_at(int x, int y, int colour, const char* text)
{
    gfx::setcolor(colour);
    gfx::moveto(x, y);
    gfx::outtext(text);
}

// The message, centred on x = 317 at eight pixels a character; a long one
// runs over the frame.
void write_message(const char* text)
{
    int length = static_cast<int>(std::strlen(text));
    write_at(text_centre - 4 * length, text_y, colour_scheme[text_slot], text);
}

bool pressed_on(std::int16_t button_left)
{
    return mouse_hit(button_left, button_top, static_cast<std::int16_t>(button_left + button_width), button_bottom,
                     1) != 0;
}

// Puts the pointer on the box's default button and shows it, then takes
// presses and keys until one is Enter or Esc, and closes the box. A press
// wins over a waiting key, which stays in the keyboard buffer. A button
// still held from an earlier click is waited out before every poll; an
// extended key is read as 0 and then its second code, each dropped in its
// own pass. Returns 13 or 27.
int run_box(const frame_buttons& buttons, std::int16_t pointer_x, bool upper_case)
{
    mouse_set_position(pointer_x, 182);
    show_pointer_if_mouse();
    int key = 0;
    while (key != key_enter && key != key_esc) {
        mouse_wait_release(1);
        key = -1;
        while (key < 0) {
            for (int i = 0; i < buttons.count && key < 0; ++i) {
                if (pressed_on(buttons.x[i])) {
                    key = buttons.code[i];
                }
            }
            if (key < 0 && dos::kbhit() != 0) {
                key = dos::getch();
            }
        }
        if (upper_case) {
            key = dos::toupper(key);
        }
    }
    message_box_restore();
    return key;
}

}  // namespace

void message_box_frame(std::int16_t type)
{
    hide_pointer_if_mouse();
    gfx::getimage(box_left, box_top, box_right, box_bottom, copy_buffer);

    gfx::setfillstyle(gfx::SOLID_FILL, colour_scheme[face_slot]);
    gfx::bar(box_left, box_top, box_right, box_bottom);
    gfx::setcolor(gfx::BLACK);
    gfx::rectangle(box_left, box_top, box_right, box_bottom);
    // The band: one row deep at top and bottom, two columns wide at the sides.
    gfx::setcolor(colour_scheme[band_slot]);
    gfx::rectangle(box_left + 1, box_top + 1, box_right - 1, box_bottom - 1);
    gfx::rectangle(box_left + 2, box_top + 1, box_right - 2, box_bottom - 1);
    gfx::setcolor(gfx::BLACK);
    gfx::rectangle(box_left + 3, box_top + 2, box_right - 3, box_bottom - 2);

    if (type < 0 || type >= frame_type_count) {
        return;
    }
    for (int i = 0; i < frame_types[type].count; ++i) {
        draw_button(frame_types[type].x[i], button_top, button_type);
    }
}

void message_box_restore()
{
    hide_pointer_if_mouse();
    gfx::putimage(box_left, box_top, copy_buffer, gfx::COPY_PUT);
    show_pointer_if_mouse();
}

// A press on Ok counts as Esc; the box closes on Enter or Esc without
// drawing the button pressed.
// In an answered run the box is closed as soon as it was in view.
void message_box(const char* text)
{
    message_box_frame(ok_frame);
    write_message(text);
    write_at(308, label_y, colour_scheme[label_slot], "Ok");
    action_log::begin("message");
    action_log::text("text", text);
    action_log::end();
    if (answers::given() != 0) {
        answers::inform(text);
        message_box_restore();
        return;
    }
    run_box(frame_types[ok_frame], 316, false);
    // Kept for the closing text screen, should the run end here.
    answers::inform(text);
}

// Esc is tested before Ok; keys are taken in upper case.
std::int16_t message_box_esc_ok(const char* text)
{
    message_box_frame(esc_ok_frame);
    write_message(text);
    write_at(264, label_y, colour_scheme[label_slot], "Esc");
    write_at(349, label_y, colour_scheme[label_slot], "Ok");
    return static_cast<std::int16_t>(run_box(frame_types[esc_ok_frame], 357, true));
}
