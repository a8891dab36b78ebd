// The one-line text entry field: a row of 8 x 8 character cells edited in
// place in the caller's buffer, with a blinking cursor, overwrite and insert
// modes, and clicks that place the cursor or end the edit.
#include "ui/edit_field.h"

#include <cstring>

#include "mouse/mouse.h"
#include "platform/dos.h"
#include "platform/gfx.h"
#include "shared/config_record.h"
#include "ui/keys.h"

std::int16_t insert_mode;
std::int16_t cursor_hidden;
std::uint8_t cursor_cell[cursor_cell_bytes];

namespace {

constexpr int cursor_slot = 9;  // colour_scheme slot of the cursor
constexpr unsigned blink_ms = 100;

constexpr int key_line_feed = 10;  // never entered into the field

// Fixed screen areas, the same for every field wherever it stands: a press
// there ends the edit as if the key had been typed.
struct click_area {
    std::int16_t left, top, right, bottom;
    int key;
};
constexpr click_area click_areas[] = {
    {330, 164, 384, 182, key_esc},
    {400, 164, 454, 182, key_enter},
};

int cell_x(std::int16_t x, int i)
{
    return x + 8 * i;
}

void save_cursor_cell(int cx, std::int16_t y)
{
    gfx::getimage(cx, y, cx + 7, y + 7, cursor_cell);
}

// The field being edited and the state of one call.
struct field {
    std::int16_t length;
    std::int16_t x, y;
    std::int16_t text_colour, back_colour;
    char* buffer;
    std::int16_t pos;
    bool fresh;
};

void redraw_from(const field& f, std::int16_t p)
{
    draw_field_from(p, f.length, f.x, f.y, f.text_colour, f.back_colour, f.buffer);
}

// Blank cells, a NUL behind the last one: the first length characters are
// kept and a longer text is cut. Nothing past buffer[length] is read or
// written.
void normalise(char* buffer, std::int16_t length)
{
    bool ended = false;
    for (int i = 0; i <= length; ++i) {
        if (!ended && buffer[i] == '\0') {
            ended = true;
        }
        if (ended) {
            buffer[i] = ' ';
        }
    }
    buffer[length] = '\0';
}

// A press on a cell moves the cursor there; one on a click area makes its
// key pending. Returns the pending key or 0.
int poll_mouse(field& f)
{
    for (const click_area& area : click_areas) {
        if (mouse_hit(area.left, area.top, area.right, area.bottom, 1) != 0) {
            return area.key;
        }
    }
    for (int i = 0; i < f.length; ++i) {
        int cx = cell_x(f.x, i);
        if (mouse_hit(static_cast<std::int16_t>(cx), f.y, static_cast<std::int16_t>(cx + 7),
                      static_cast<std::int16_t>(f.y + 8), 1) != 0) {
            if (cursor_hidden == 0) {
                toggle_field_cursor(static_cast<std::int16_t>(cell_x(f.x, f.pos)), f.y);
            }
            f.pos = static_cast<std::int16_t>(i);
            hide_pointer_if_mouse();
            save_cursor_cell(cx, f.y);
            show_pointer_if_mouse();
            f.fresh = false;
            return 0;
        }
    }
    return 0;
}

// Blinks the cursor every 100 ms until a key is waiting or made pending by
// the mouse. Returns the pending key or 0.
int blink_until_key(field& f)
{
    for (;;) {
        dos::delay(blink_ms);
        toggle_field_cursor(static_cast<std::int16_t>(cell_x(f.x, f.pos)), f.y);
        int pending = poll_mouse(f);
        if (pending != 0 || dos::kbhit() != 0) {
            return pending;
        }
    }
}

// The first character typed into a fresh field replaces all of it; the
// character in the last cell falls off an insertion; past the last cell
// nothing is entered.
void enter_character(field& f, char c)
{
    std::int16_t length = f.length;
    if (f.fresh) {
        std::memset(f.buffer, ' ', static_cast<std::size_t>(length));
        f.buffer[length] = '\0';
        redraw_from(f, f.pos);
        f.fresh = false;
    }
    if (f.pos == length) {
        return;
    }
    if (insert_mode == 1 && f.pos < length - 1) {
        dos::movmem(f.buffer + f.pos, f.buffer + f.pos + 1, static_cast<unsigned>(length - 1 - f.pos));
        f.buffer[length] = '\0';
        f.buffer[f.pos] = c;
        redraw_from(f, f.pos);
    } else {
        f.buffer[f.pos] = c;
        draw_field_char(c, static_cast<std::int16_t>(cell_x(f.x, f.pos)), f.y, f.text_colour, f.back_colour);
    }
    ++f.pos;
}

// Closes up the text over buffer[from - 1], blanking the last cell.
void delete_before(field& f, std::int16_t from)
{
    dos::movmem(f.buffer + from, f.buffer + from - 1, static_cast<unsigned>(f.length - from));
    f.buffer[f.length - 1] = ' ';
}

// The cell of the last non-blank character, one further unless that is the
// last cell; on a blank field one cell right of where the cursor was.
void move_to_end(field& f)
{
    for (int i = f.length - 1; i >= 0; --i) {
        if (f.buffer[i] != ' ') {
            f.pos = static_cast<std::int16_t>(i);
            break;
        }
    }
    if (f.pos < f.length - 1) {
        ++f.pos;
    }
}

// Acts on one key; true when it ends the edit (result set for Esc).
bool act_on_key(field& f, int key, int second, std::int16_t& result)
{
    if (key == key_esc) {
        result = -1;
        return true;
    }
    if (key == key_backspace && f.pos > 0) {
        f.fresh = false;
        delete_before(f, f.pos);
        --f.pos;
        redraw_from(f, f.pos);
        return false;
    }
    if (key == key_enter) {
        return true;
    }
    switch (second) {
    case scan_ins:
        f.fresh = false;
        insert_mode = static_cast<std::int16_t>(1 - insert_mode);
        return false;
    case scan_del:
        if (f.pos != f.length) {
            f.fresh = false;
            delete_before(f, static_cast<std::int16_t>(f.pos + 1));
            redraw_from(f, f.pos);
            return false;
        }
        break;
    case scan_home:
        f.fresh = false;
        f.pos = 0;
        return false;
    case scan_end:
        f.fresh = false;
        move_to_end(f);
        return false;
    case scan_right:
        if (f.pos < f.length - 1) {
            f.fresh = false;
            ++f.pos;
            return false;
        }
        break;
    case scan_left:
        if (f.pos > 0) {
            --f.pos;
            return false;
        }
        break;
    default:
        break;
    }
    if (key == 0 || key == key_backspace || key == key_line_feed) {
        return false;
    }
    enter_character(f, static_cast<char>(key));
    return false;
}

// Trailing blanks become NULs; blanks inside the text stay.
void trim(char* buffer, std::int16_t length)
{
    for (int i = length - 1; i >= 0 && buffer[i] == ' '; --i) {
        buffer[i] = '\0';
    }
}

}  // namespace

std::int16_t edit_field(std::int16_t length, std::int16_t x, std::int16_t y, std::int16_t text_colour,
                        std::int16_t back_colour, std::int16_t flags, char* buffer)
{
    if (length < 0) {
        length = 0;  // a field of no cells still holds its NUL in buffer[0]
    }
    insert_mode = 0;
    cursor_hidden = 1;
    field f{length, x, y, text_colour, back_colour, buffer, 0, true};
    std::int16_t result = 0;

    gfx::setfillstyle(gfx::SOLID_FILL, back_colour);
    gfx::setcolor(text_colour);
    hide_pointer_if_mouse();
    gfx::bar(x, y, cell_x(x, length), y + 8);
    show_pointer_if_mouse();
    normalise(buffer, length);
    redraw_from(f, 0);

    bool finished = false;
    while (!finished) {
        mouse_wait_release(1);
        save_cursor_cell(cell_x(x, f.pos), y);
        int key = blink_until_key(f);
        if (cursor_hidden == 0) {
            toggle_field_cursor(static_cast<std::int16_t>(cell_x(x, f.pos)), y);
        }
        int second = 0;
        if (key == 0) {
            key = dos::getch();
            if (key == 0) {
                second = dos::getch();
            }
        }
        if ((flags & field_upper_case) != 0) {
            key = dos::toupper(key);
        }
        finished = act_on_key(f, key, second, result);
    }
    trim(buffer, length);
    return result;
}

void draw_field_char(char c, std::int16_t cx, std::int16_t y, std::int16_t text_colour, std::int16_t back_colour)
{
    const char text[] = {c, '\0'};
    gfx::setfillstyle(gfx::SOLID_FILL, back_colour);
    gfx::setcolor(text_colour);
    hide_pointer_if_mouse();
    gfx::bar(cx, y, cx + 7, y + 8);
    gfx::moveto(cx, y);
    gfx::outtext(text);
    show_pointer_if_mouse();
}

void draw_field_from(std::int16_t p, std::int16_t length, std::int16_t x, std::int16_t y, std::int16_t text_colour,
                     std::int16_t back_colour, const char* buffer)
{
    hide_pointer_if_mouse();
    gfx::setfillstyle(gfx::SOLID_FILL, back_colour);
    gfx::setcolor(text_colour);
    gfx::bar(cell_x(x, p), y, cell_x(x, length), y + 8);
    gfx::moveto(cell_x(x, p), y);
    gfx::outtext(buffer + p);
    show_pointer_if_mouse();
}

// A full block in insert mode, a two-pixel underline in overwrite mode;
// removing it puts the saved cell back.
void toggle_field_cursor(std::int16_t cx, std::int16_t y)
{
    if (cursor_hidden == 1) {
        gfx::setfillstyle(gfx::SOLID_FILL, colour_scheme[cursor_slot]);
        int top = insert_mode != 0 ? y : y + 6;
        gfx::bar(cx, top, cx + 7, y + 7);
        cursor_hidden = 0;
    } else {
        gfx::putimage(cx, y, cursor_cell, gfx::COPY_PUT);
        cursor_hidden = 1;
    }
}
