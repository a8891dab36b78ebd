// Scripted input: key text with {Name} keys, and scripts of timed key,
// mouse and screenshot commands.
#include "platform/host/input/script.h"

#include <strings.h>
#include <cctype>
#include <charconv>
#include <sstream>

#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/host/input/input_queue.h"
#include "platform/host/input/time_model.h"
#include "platform/host/screen/font_cp437.h"

namespace host::layer {

namespace {

// Turns script text and key lines into lists of timed input events, and key codes back into text.
// parse_script strips each line and hands it to parse_line, which appends events stamped with a
// running clock that only a wait command moves. Key text, from a script or from queue_keys, goes
// through parse_keys, which shares its table of names with key_text so that both directions agree.
// queue_script and queue_keys collect into a local list and schedule it only once the whole text
// has parsed, so bad text queues nothing.
struct named_key {
    const char* name;
    int code;
};

// parse_keys matches these names without regard to case; key_text takes the first entry with the
// wanted code, so names and codes must both stay unique.
constexpr named_key named_keys[] = {
    {"Enter", 13},
    {"Esc", 27},
    {"Bksp", 8},
    {"Tab", 9},
    {"Home", extended | 71},
    {"Up", extended | 72},
    {"PgUp", extended | 73},
    {"Left", extended | 75},
    {"Right", extended | 77},
    {"End", extended | 79},
    {"Down", extended | 80},
    {"PgDn", extended | 81},
    {"Ins", extended | 82},
    {"Del", extended | 83},
    {"F1", extended | 59},
    {"F2", extended | 60},
    {"F3", extended | 61},
    {"F4", extended | 62},
    {"F5", extended | 63},
    {"F6", extended | 64},
    {"F7", extended | 65},
    {"F8", extended | 66},
    {"F9", extended | 67},
    {"F10", extended | 68},
    {"F11", extended | 133},
    {"F12", extended | 134},
};

constexpr int default_click_ms = 150;

// The whole word must be the number: "12px", "+5" and an empty word all fail. *value may already
// hold an out-of-range number when the result is false, so callers use it only after true.
bool parse_number(const std::string& word, long min, long max, long* value)
{
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, *value);
    return ec == std::errc() && ptr == end && *value >= min && *value <= max;
}

// An empty word means the left button, which lets a bare "down" or "up" work. The bits are those
// mouse_device_buttons takes.
bool parse_button(const std::string& word, int* bits)
{
    if (word.empty() || word == "left") {
        *bits = 1;
    } else if (word == "right") {
        *bits = 2;
    } else if (word == "middle") {
        *bits = 4;
    } else {
        return false;
    }
    return true;
}

// One script line into events; the time of the next line's events in *clock.
bool parse_line(const std::string& line, std::uint64_t* clock, std::vector<input_event>* events, std::string* error)
{
    std::istringstream in(line);
    std::string command;
    in >> command;
    std::string rest;
    std::getline(in, rest);
    // Only leading blanks go; blanks inside and at the end stay in `rest`, which shot uses whole.
    std::size_t first = rest.find_first_not_of(" \t");
    rest = first == std::string::npos ? "" : rest.substr(first);
    std::vector<std::string> words;
    std::istringstream split(rest);
    for (std::string word; split >> word;) {
        words.push_back(word);
    }

    // Must come before coordinates in a condition: that one indexes words[0] and words[1]
    // unchecked and relies on the short circuit.
    auto want_words = [&](std::size_t low, std::size_t high) {
        if (words.size() >= low && words.size() <= high) {
            return true;
        }
        *error = command + ": wrong number of arguments";
        return false;
    };
    auto coordinates = [&](long* x, long* y) {
        if (parse_number(words[0], 0, gfx::screen_width - 1, x) &&
            parse_number(words[1], 0, gfx::screen_height - 1, y)) {
            return true;
        }
        *error = command + ": position must be X 0 to 639 and Y 0 to 349";
        return false;
    };

    if (command == "key") {
        // The text is everything after one separator, spaces included.
        std::vector<int> codes;
        // Cuts "key" and one separator from the untouched line, so "key  a" gives a space and then
        // "a". A bare "key" succeeds with no events.
        if (!parse_keys(line.size() > 4 ? line.substr(4) : "", &codes, error)) {
            return false;
        }
        // Every key of the line gets the same time; only their order in the list tells them apart.
        for (int code : codes) {
            events->push_back({*clock, event_kind::key, code, 0, ""});
        }
    } else if (command == "move") {
        long x, y;
        if (!want_words(2, 2) || !coordinates(&x, &y)) {
            return false;
        }
        events->push_back({*clock, event_kind::move, static_cast<int>(x), static_cast<int>(y), ""});
    } else if (command == "down" || command == "up") {
        int bits = 0;
        if (!want_words(0, 1) || !parse_button(words.empty() ? "" : words[0], &bits)) {
            *error = command + ": button must be left, right or middle";
            return false;
        }
        events->push_back({*clock, command == "down" ? event_kind::down : event_kind::up, bits, 0, ""});
    } else if (command == "click") {
        long x, y, hold = default_click_ms;
        if (!want_words(2, 3) || !coordinates(&x, &y)) {
            return false;
        }
        if (words.size() == 3 && !parse_number(words[2], 0, 86400000, &hold)) {
            *error = "click: hold time must be 0 to 86400000 ms";
            return false;
        }
        events->push_back({*clock, event_kind::move, static_cast<int>(x), static_cast<int>(y), ""});
        events->push_back({*clock, event_kind::down, 1, 0, ""});
        // The release is stamped ahead but *clock stays put. With the clock at 1000, "click 10 20"
        // moves and presses at 1000 and releases at 1150, while the next line's events are again
        // due at 1000 unless a wait comes between. The list is therefore not always in time order.
        events->push_back({*clock + static_cast<std::uint64_t>(hold), event_kind::up, 1, 0, ""});
    } else if (command == "wait") {
        long ms;
        if (!want_words(1, 1) || !parse_number(words[0], 0, 86400000, &ms)) {
            *error = "wait: time must be 0 to 86400000 ms";
            return false;
        }
        *clock += static_cast<std::uint64_t>(ms);
    } else if (command == "shot") {
        if (rest.empty()) {
            *error = "shot: file name missing";
            return false;
        }
        // Takes `rest` rather than words[0], so a file name may contain spaces.
        events->push_back({*clock, event_kind::shot, 0, 0, rest});
    } else {
        *error = "unknown command '" + command + "'";
        return false;
    }
    return true;
}

}  // namespace

// *at must be inside the text. It moves only on success, so after -1 a caller has to stop or step
// on by itself.
long next_code_point(const std::string& text, std::size_t* at)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(*at);
    // The lead byte's high bits give the length; 0 marks a byte that cannot start a sequence, such
    // as a stray continuation byte.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || *at + length > text.size()) {
        return -1;
    }
    // The shift leaves just the lead's payload bits. For C3 A9 the length is 2 and the mask 0x1F,
    // giving 3; then 3 << 6 | 0x29 is 0xE9.
    long code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        unsigned char c = byte(*at + i);
        if ((c >> 6) != 2) {
            return -1;
        }
        code = code << 6 | (c & 0x3F);
    }
    *at += length;
    return code;
}

int cp437_from_unicode(std::uint32_t code_point)
{
    if (code_point < 0x80) {
        return static_cast<int>(code_point);
    }
    for (int i = 0; i < 128; ++i) {
        if (cp437_high_unicode[i] == code_point) {
            return 128 + i;
        }
    }
    return -1;
}

// Codes are appended as they are found, so after a failure *codes holds those before the bad spot.
// A brace always opens a name; a literal one is written {#123}.
bool parse_keys(const std::string& text, std::vector<int>* codes, std::string* error)
{
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '{') {
            std::size_t close = text.find('}', at);
            // An unclosed brace leaves the name empty, which neither lookup below accepts, so
            // `close` is valid wherever close + 1 is used.
            std::string name = close == std::string::npos ? "" : text.substr(at + 1, close - at - 1);
            // {#N}: the key byte N itself, for keys without a name of their own.
            long byte = 0;
            // "{#}" and "{#300}" fail here, then match no name and end as unknown keys.
            if (name.size() > 1 && name[0] == '#' && parse_number(name.substr(1), 0, 255, &byte)) {
                codes->push_back(static_cast<int>(byte));
                at = close + 1;
                continue;
            }
            const named_key* found = nullptr;
            for (const auto& k : named_keys) {
                if (!name.empty() && strcasecmp(k.name, name.c_str()) == 0) {
                    found = &k;
                }
            }
            if (found == nullptr) {
                *error = "unknown key " + (close == std::string::npos ? text.substr(at) : "{" + name + "}");
                return false;
            }
            codes->push_back(found->code);
            at = close + 1;
            continue;
        }
        long code_point = next_code_point(text, &at);
        // Malformed UTF-8 and a character the set lacks both become -1 and share one message.
        int code = code_point < 0 ? -1 : cp437_from_unicode(static_cast<std::uint32_t>(code_point));
        if (code < 0) {
            *error = "character not in the PC character set";
            return false;
        }
        codes->push_back(code);
    }
    return true;
}

std::string key_text(int code)
{
    // Names go first, so 13 becomes {Enter} and not {#13}.
    for (const auto& k : named_keys) {
        if (k.code == code) {
            return std::string("{") + k.name + "}";
        }
    }
    if (code & extended) {
        // parse_keys reads this back as two codes, 0 and the low byte, not as one code with the
        // extended flag.
        return "{#0}{#" + std::to_string(code & 0xFF) + "}";
    }
    // The open brace is left out because parse_keys would take it for a name; it falls through to
    // {#123}, as 127 does to {#127}.
    if (code >= 32 && code < 127 && code != '{') {
        return std::string(1, static_cast<char>(code));
    }
    if (code >= 128 && code < 256) {
        // The character's UTF-8 form, as a script file holds it.
        const std::uint32_t u = cp437_high_unicode[code - 128];
        std::string text;
        // Two bytes carry 11 bits, hence the limit 0x800. U+00E9 becomes C3 A9, and U+2500 takes
        // the three-byte branch as E2 94 80.
        if (u < 0x800) {
            text += static_cast<char>(0xC0 | (u >> 6));
        } else {
            text += static_cast<char>(0xE0 | (u >> 12));
            text += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        }
        text += static_cast<char>(0x80 | (u & 0x3F));
        return text;
    }
    return "{#" + std::to_string(code & 0xFF) + "}";
}

// Stops at the first bad line; events from the lines before it stay in *events.
bool parse_script(const std::string& text, std::uint64_t start, std::vector<input_event>* events, std::string* error)
{
    std::istringstream in(text);
    std::uint64_t clock = start;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the file.
        ++number;
        // getline leaves the carriage return of a CRLF ending, which would otherwise become part
        // of a key text or file name.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::size_t first = line.find_first_not_of(" \t");
        // A # starts a comment only as the first character after blanks; later in a line it
        // belongs to the arguments.
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        std::string reason;
        if (!parse_line(line.substr(first), &clock, events, &reason)) {
            *error = "line " + std::to_string(number) + ": " + reason;
            return false;
        }
    }
    return true;
}

}  // namespace host::layer

namespace host {

bool queue_script(const std::string& text, std::string* error)
{
    std::vector<layer::input_event> events;
    // The clock is read once, so every wait in the script counts from the same instant.
    if (!layer::parse_script(text, layer::clock_now(), &events, error)) {
        return false;
    }
    layer::schedule(events);
    return true;
}

bool queue_keys(const std::string& text, std::string* error)
{
    std::vector<int> codes;
    if (!layer::parse_keys(text, &codes, error)) {
        return false;
    }
    std::vector<layer::input_event> events;
    for (int code : codes) {
        events.push_back({layer::clock_now(), layer::event_kind::key, code, 0, ""});
    }
    layer::schedule(events);
    return true;
}

}  // namespace host
