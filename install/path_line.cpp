// The edit of one PATH line of AUTOEXEC.BAT.
#include <cstring>

#include "install/autoexec.h"
#include "install/location_dialog.h"
#include "platform/dos.h"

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

// 1 when target, as stored, stands in value (compared as upper case) with
// ';', the line end or the end of the text right after it. After an
// occurrence that does not count, the search goes on behind it, not inside
// it.
int value_holds_target(const char* value, const char* target)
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
            return 1;
        }
        at += n > 0 ? n : 1;
    }
    return 0;
}

}  // namespace

std::int16_t edit_path_line(char* line, int capacity)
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
