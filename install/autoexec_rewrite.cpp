// The line-by-line rewrite of AUTOEXEC.BAT into the temporary file.
//
// The file is read byte for byte, as the DOS command interpreter reads a
// batch file: CR LF, LF and a lone CR each end a line, and a Ctrl-Z ends the
// text. Lines are held whole with their own line ends, so that a long PATH
// line is edited as one line and every line the rewrite leaves alone goes
// out exactly as it came in. Lines the rewrite adds end in CR LF, as DOS
// text does. Whatever follows a Ctrl-Z goes back unchanged behind the
// rewritten text, so that an added line still stands where DOS reads it.
//
// The last non-empty line is held back until the end of the text: a file
// with no PATH line whose last line already starts QN gets its new PATH line
// before that last line, so that the PATH is set before QN.BAT runs and the
// file still ends with it.
//
// First the edit of one PATH line, then the rewrite, which hands it every
// PATH line it holds.
#include "install/autoexec_rewrite.h"

#include <cstdio>
#include <cstring>

#include "install/location_dialog.h"
#include "platform/dos.h"

char autoexec_old_path[autoexec_line_limit + 2];
char autoexec_new_path[autoexec_line_limit + 2];
std::int16_t autoexec_menu_added;

namespace {

constexpr int path_word_length = 4;  // "PATH" or "path"
constexpr char new_path_word[] = "PATH ";

// Where the value starts: behind the word and every blank or '=' after it.
int value_start(const char* line)
{
    int v = path_word_length;
    while (line[v] == ' ' || line[v] == '=') {
        ++v;
    }
    return v;
}

// True when target, as stored, stands in value (compared as upper case) with
// ';', the line end or the end of the text right after it. After an
// occurrence that does not count, the search goes on behind it, not inside
// it.
bool value_holds_target(const char* value, const char* target)
{
    const int n = static_cast<int>(std::strlen(target));
    const char* at = value;
    while (*at != 0) {
        int i = 0;
        while (i < n && at[i] != 0 && dos::toupper(static_cast<unsigned char>(at[i])) == target[i]) {
            ++i;
        }
        if (i < n) {
            ++at;
            continue;
        }
        const char after = at[n];
        if (after == ';' || after == '\n' || after == 0) {
            return true;
        }
        at += n > 0 ? n : 1;
    }
    return false;
}

}  // namespace

std::int16_t edit_path_line(char* line, int capacity, const char* target_path)
{
    const int v = value_start(line);
    const char* value = line + v;
    if (value_holds_target(value, target_path)) {
        return 0;
    }
    const int value_length = static_cast<int>(std::strlen(value));
    const int target_length = static_cast<int>(std::strlen(target_path));
    const int prefix_length = static_cast<int>(sizeof new_path_word - 1) + target_length + 1;
    const int owes_line_end = (value_length == 0 || value[value_length - 1] != '\n') ? 1 : 0;
    const int edited_length = prefix_length + value_length + owes_line_end;
    if (edited_length + 1 > capacity) {
        return 1;
    }
    std::memmove(line + prefix_length, line + v, static_cast<std::size_t>(value_length) + 1);
    std::memcpy(line, new_path_word, sizeof new_path_word - 1);
    std::memcpy(line + sizeof new_path_word - 1, target_path, static_cast<std::size_t>(target_length));
    line[prefix_length - 1] = ';';
    dos::strupr(line + prefix_length);
    if (owes_line_end) {
        line[edited_length - 1] = '\n';
        line[edited_length] = 0;
    }
    return 0;
}

namespace {

constexpr int ctrl_z = 0x1a;
constexpr int no_byte = -2;  // nothing read ahead

// One line as read: its text without the line end and a NUL, and the line
// end's own bytes (none for a last line that has none). The text has room
// for a PATH line edited to the full line limit and the LF edit_path_line
// gives it.
struct held_line {
    char text[autoexec_line_limit + 2];
    int length;
    char end[2];
    int end_length;
};

// The line just read and the last non-empty line, not yet written.
held_line line_buffers[2];

// The reading position: a byte read past a lone CR, and whether the text
// ended at a Ctrl-Z (which has been read; the bytes behind it have not).
int read_ahead;
int ctrl_z_seen;

constexpr char added_last_line[] = "QN.BAT";
constexpr char added_line_end[] = "\r\n";

int next_byte(dos::FILE* input)
{
    if (read_ahead != no_byte) {
        const int c = read_ahead;
        read_ahead = no_byte;
        return c;
    }
    return dos::fgetc(input);
}

// Reads one line and its line end into line. Returns 1 when a line was read
// (an empty one too), 0 at the end of the text (the end of the file or a
// Ctrl-Z), or -1 when the line has more than autoexec_line_limit characters.
int read_line(dos::FILE* input, held_line* line)
{
    line->length = 0;
    line->end_length = 0;
    line->text[0] = 0;
    if (ctrl_z_seen) {
        return 0;
    }
    for (;;) {
        const int c = next_byte(input);
        if (c < 0) {
            break;
        }
        if (c == ctrl_z) {
            ctrl_z_seen = 1;
            break;
        }
        if (c == '\n') {
            line->end[line->end_length++] = '\n';
            break;
        }
        if (c == '\r') {
            line->end[line->end_length++] = '\r';
            const int after = dos::fgetc(input);
            if (after == '\n') {
                line->end[line->end_length++] = '\n';
            } else {
                read_ahead = after;
            }
            break;
        }
        if (line->length == autoexec_line_limit) {
            return -1;
        }
        line->text[line->length++] = static_cast<char>(c);
    }
    line->text[line->length] = 0;
    return line->length > 0 || line->end_length > 0 ? 1 : 0;
}

bool begins_with_path_word(const held_line* line)
{
    return std::strncmp(line->text, "PATH", 4) == 0 || std::strncmp(line->text, "path", 4) == 0;
}

// True when the line, in upper case, starts "QN.BAT" or "QN ", or is "QN": the
// file already ends by starting the menu.
bool is_menu_line(const held_line* line)
{
    char start[7] = {};
    for (int i = 0; i < 6 && i < line->length; ++i) {
        start[i] = static_cast<char>(dos::toupper(static_cast<unsigned char>(line->text[i])));
    }
    return std::strncmp(start, "QN.BAT", 6) == 0 || std::strncmp(start, "QN ", 3) == 0 ||
           (line->length == 2 && std::strncmp(start, "QN", 2) == 0);
}

// Puts target_path on a PATH line that lacks it. The line keeps its own line
// end. 0 when the line was left as it was, 1 when it was edited, -1 when the
// edited line would pass the line limit.
int edit_held_path_line(held_line* line, const char* target_path)
{
    // Handed over without its line end, the line comes back ending in the
    // LF edit_path_line gives an edited line, or as it was.
    if (edit_path_line(line->text, static_cast<int>(sizeof line->text), target_path) != 0) {
        return -1;
    }
    const int length = static_cast<int>(std::strlen(line->text));
    if (length == 0 || line->text[length - 1] != '\n') {
        return 0;
    }
    line->length = length - 1;
    line->text[line->length] = 0;
    return 1;
}

int put_bytes(dos::FILE* output, const char* bytes, int count)
{
    if (count == 0) {
        return 0;
    }
    const std::size_t written = dos::fwrite(bytes, 1, static_cast<std::size_t>(count), output);
    return written == static_cast<std::size_t>(count) ? 0 : 1;
}

int put_text(dos::FILE* output, const char* text)
{
    return put_bytes(output, text, static_cast<int>(std::strlen(text)));
}

int put_line(dos::FILE* output, const held_line* line)
{
    return put_bytes(output, line->text, line->length) | put_bytes(output, line->end, line->end_length);
}

int put_path_line(dos::FILE* output, const char* target_path)
{
    std::snprintf(autoexec_new_path, sizeof autoexec_new_path, "PATH %s", target_path);
    return put_text(output, "PATH ") | put_text(output, target_path) | put_text(output, added_line_end);
}

// The Ctrl-Z that ended the text and every byte behind it, unchanged,
// carried through chunk.
int put_tail(dos::FILE* input, dos::FILE* output, char* chunk, int chunk_size)
{
    const char mark = static_cast<char>(ctrl_z);
    int failed = put_bytes(output, &mark, 1);
    for (;;) {
        const std::size_t got = dos::fread(chunk, 1, static_cast<std::size_t>(chunk_size), input);
        if (got == 0) {
            return failed;
        }
        failed |= put_bytes(output, chunk, static_cast<int>(got));
    }
}

}  // namespace

std::int16_t rewrite_autoexec(dos::FILE* input, dos::FILE* output, const char* target_path, std::int16_t* changed)
{
    held_line* line = &line_buffers[0];
    held_line* last = &line_buffers[1];
    last->length = 0;
    last->end_length = 0;
    last->text[0] = 0;
    read_ahead = no_byte;
    ctrl_z_seen = 0;
    bool path_seen = false;
    int failed = 0;
    *changed = 0;
    autoexec_old_path[0] = 0;
    autoexec_new_path[0] = 0;
    autoexec_menu_added = 0;

    for (;;) {
        const int got = read_line(input, line);
        if (got < 0) {
            return rewrite_line_too_long;
        }
        if (got == 0) {
            break;
        }
        if (begins_with_path_word(line)) {
            if (static_cast<int>(std::strlen(line->text)) != line->length) {
                return rewrite_binary_path;
            }
            const int first = !path_seen;
            if (first) {
                std::memcpy(autoexec_old_path, line->text, static_cast<std::size_t>(line->length) + 1);
            }
            const int edited = edit_held_path_line(line, target_path);
            if (first && edited >= 0) {
                std::memcpy(autoexec_new_path, line->text, static_cast<std::size_t>(line->length) + 1);
            }
            if (edited < 0) {
                return rewrite_line_too_long;
            }
            *changed |= static_cast<std::int16_t>(edited);
            path_seen = true;
        }
        if (line->length == 0) {
            // Only a line end: the rewritten file has no empty lines.
            *changed = 1;
            continue;
        }
        failed |= put_line(output, last);
        held_line* written = last;
        last = line;
        line = written;
    }

    // Only the last line can lack its line end.
    const bool menu_last = is_menu_line(last);
    if (!path_seen && menu_last) {
        failed |= put_path_line(output, target_path);
        failed |= put_line(output, last);
        *changed = 1;
    } else {
        failed |= put_line(output, last);
        int line_end_owed = last->length > 0 && last->end_length == 0;
        if (!path_seen) {
            if (line_end_owed) {
                failed |= put_text(output, added_line_end);
            }
            failed |= put_path_line(output, target_path);
            line_end_owed = 0;
            *changed = 1;
        }
        if (!menu_last) {
            if (line_end_owed) {
                failed |= put_text(output, added_line_end);
            }
            failed |= put_text(output, added_last_line);
            autoexec_menu_added = 1;
            *changed = 1;
        }
    }
    if (ctrl_z_seen) {
        // Both lines are written: the line buffer carries the tail.
        failed |= put_tail(input, output, line->text, static_cast<int>(sizeof line->text));
    }
    // An error that ended the reading early would cut the file.
    if (dos::ferror(input) != 0) {
        return rewrite_read_failed;
    }
    if (failed || dos::ferror(output)) {
        return rewrite_write_failed;
    }
    return rewrite_ok;
}
