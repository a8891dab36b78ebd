// The texts the program drew lately, by which a run that waits in vain
// names the screen it waits on.
#include "platform/host/screen/text_record.h"

#include <string>

#include "platform/host/screen/font_cp437.h"
#include "platform/host/screen/framebuffer.h"

namespace host::layer {

namespace {

// Keeps the latest 64 texts drawn and picks the one that best names the screen. note_text fills
// the slots in turn and, once round, overwrites the oldest; forget_texts empties them all.
// screen_description compares each kept text with the pixels in screen and quotes the longest one
// still intact, without its outer blanks.
struct drawn_text {
    std::string text;
    int x, y, colour;
};

constexpr int kept = 64;
drawn_text texts[kept];
int next_slot = 0;

// Every glyph pixel of the text is still in its colour.
bool intact(const drawn_text& t)
{
    for (std::size_t i = 0; i < t.text.size(); ++i) {
        const std::uint8_t* glyph = font_8x8[static_cast<unsigned char>(t.text[i])];
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                if (!(glyph[row] & (0x80 >> column))) {
                    continue;
                }
                const int x = t.x + static_cast<int>(i) * 8 + column, y = t.y + row;
                // A lit pixel beyond the screen counts as lost. Only the low four bits of colour
                // are compared, so 23 matches a pixel of 7.
                if (!on_screen(x, y) || screen[y][x] != (t.colour & 15)) {
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

void note_text(const char* text, int x, int y, int colour)
{
    std::string s(text);
    if (s.find_first_not_of(' ') == std::string::npos) {
        return;
    }
    texts[next_slot] = {s, x, y, colour};
    next_slot = (next_slot + 1) % kept;
}

void forget_texts()
{
    for (auto& t : texts) {
        t = {};
    }
    next_slot = 0;
}

std::string screen_description()
{
    const drawn_text* best = nullptr;
    for (const auto& t : texts) {
        if (t.text.empty() || !intact(t)) {
            continue;
        }
        // On equal lengths the lower slot wins, which need not be the older text.
        if (best == nullptr || t.text.size() > best->text.size()) {
            best = &t;
        }
    }
    if (best == nullptr) {
        return "";
    }
    std::string text = best->text;
    // Both finds succeed, since note_text stores no blank text.
    const std::size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
    return "the screen showing \"" + text.substr(first, last - first + 1) + "\"";
}

}  // namespace host::layer
