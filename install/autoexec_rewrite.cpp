// The line-by-line rewrite of AUTOEXEC.BAT into the temporary file.
//
// Lines are held whole, however long, so that a long PATH line is edited as
// one line and every other line goes out byte for byte as it came in. The
// last non-empty line is held back until the end of the file: a file with no
// PATH line whose last line already starts QN gets its new PATH line before
// that last line, so that the PATH is set before QN.BAT runs and the file
// still ends with it.
#include <cstring>

#include "install/autoexec.h"
#include "install/location_dialog.h"
#include "platform/dos.h"

namespace {

// One line as read: its bytes (line end included, when it has one) and a NUL.
struct held_line {
    char text[autoexec_line_size];
    int length;
};

// The line just read and the last non-empty line, not yet written.
held_line line_buffers[2];

constexpr char added_last_line[] = "QN.BAT";

// Reads one line, up to and including its line end, into line. Returns 1
// when a line was read, 0 at the end of the file, or -1 when the line does
// not fit the buffer.
int read_line(dos::FILE* input, held_line* line)
{
    line->length = 0;
    for (;;) {
        const int c = dos::fgetc(input);
        if (c < 0) {
            break;
        }
        if (line->length == autoexec_line_size - 1) {
            return -1;
        }
        line->text[line->length++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    line->text[line->length] = 0;
    return line->length > 0 ? 1 : 0;
}

int begins_with_path_word(const held_line* line)
{
    return std::strncmp(line->text, "PATH", 4) == 0 || std::strncmp(line->text, "path", 4) == 0;
}

int ends_with_line_end(const held_line* line)
{
    return line->length > 0 && line->text[line->length - 1] == '\n';
}

// 1 when the line, in upper case, starts "QN.BAT", "QN " or "QN" and its
// line end, or is exactly "QN": the file already ends by starting the menu.
int is_menu_line(const held_line* line)
{
    char start[7] = {};
    for (int i = 0; i < 6 && i < line->length; ++i) {
        start[i] = static_cast<char>(dos::toupper(static_cast<unsigned char>(line->text[i])));
    }
    return std::strncmp(start, "QN.BAT", 6) == 0 || std::strncmp(start, "QN ", 3) == 0 ||
           std::strncmp(start, "QN\n", 3) == 0 || (line->length == 2 && std::strncmp(start, "QN", 2) == 0);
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

int put_path_line(dos::FILE* output)
{
    return put_text(output, "PATH ") | put_text(output, target_path) | put_text(output, "\n");
}

}  // namespace

std::int16_t rewrite_autoexec(dos::FILE* input, dos::FILE* output)
{
    held_line* line = &line_buffers[0];
    held_line* last = &line_buffers[1];
    last->length = 0;
    last->text[0] = 0;
    int path_seen = 0;
    int failed = 0;

    for (;;) {
        const int got = read_line(input, line);
        if (got < 0) {
            return rewrite_line_too_long;
        }
        if (got == 0) {
            // An error that ended the reading early would cut the file.
            if (dos::ferror(input) != 0) {
                return rewrite_read_failed;
            }
            break;
        }
        if (begins_with_path_word(line)) {
            if (static_cast<int>(std::strlen(line->text)) != line->length) {
                return rewrite_binary_path;
            }
            if (edit_path_line(line->text, autoexec_line_size) != 0) {
                return rewrite_line_too_long;
            }
            line->length = static_cast<int>(std::strlen(line->text));
            path_seen = 1;
        }
        if (line->text[0] == '\n') {
            continue;
        }
        failed |= put_bytes(output, last->text, last->length);
        held_line* written = last;
        last = line;
        line = written;
    }

    // Only the last line can lack its line end.
    const int menu_last = is_menu_line(last);
    if (!path_seen && menu_last) {
        failed |= put_path_line(output);
        failed |= put_bytes(output, last->text, last->length);
    } else {
        failed |= put_bytes(output, last->text, last->length);
        int line_end_owed = last->length > 0 && !ends_with_line_end(last);
        if (!path_seen) {
            if (line_end_owed) {
                failed |= put_text(output, "\n");
            }
            failed |= put_path_line(output);
            line_end_owed = 0;
        }
        if (!menu_last) {
            if (line_end_owed) {
                failed |= put_text(output, "\n");
            }
            failed |= put_text(output, added_last_line);
        }
    }
    if (failed || dos::ferror(output)) {
        return rewrite_write_failed;
    }
    return rewrite_ok;
}
