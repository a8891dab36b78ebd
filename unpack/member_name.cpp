#include "unpack/member_name.h"

#include <cstring>

#include "platform/dos.h"

namespace {

constexpr int max_base_length = 8;
constexpr int max_extension_length = 3;

// The devices DOS answers to in every directory. COM and LPT with a digit
// 1 to 9 are devices as well.
const char* const device_names[] = {"CON", "AUX", "PRN", "NUL", "CLOCK$"};
const char* const numbered_devices[] = {"COM", "LPT"};

bool is_name_character(char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    return c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Length of the run of name characters at text.
int name_run(const char* text)
{
    int length = 0;
    while (is_name_character(text[length])) {
        ++length;
    }
    return length;
}

// True when the first length characters of name spell word, in any case.
bool spells(const char* name, int length, const char* word)
{
    if (static_cast<int>(std::strlen(word)) != length) {
        return false;
    }
    for (int k = 0; k < length; ++k) {
        if (dos::toupper(static_cast<unsigned char>(name[k])) != word[k]) {
            return false;
        }
    }
    return true;
}

bool is_device_name(const char* name, int base_length)
{
    for (const char* device : device_names) {
        if (spells(name, base_length, device)) {
            return true;
        }
    }
    char last = name[base_length - 1];
    for (const char* device : numbered_devices) {
        if (last >= '1' && last <= '9' && spells(name, base_length - 1, device)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool is_bare_dos_name(const char* name)
{
    int base_length = name_run(name);
    if (base_length < 1 || base_length > max_base_length) {
        return false;
    }
    const char* rest = name + base_length;
    if (*rest == '.') {
        int extension_length = name_run(rest + 1);
        if (extension_length < 1 || extension_length > max_extension_length) {
            return false;
        }
        rest += 1 + extension_length;
    }
    return *rest == '\0' && !is_device_name(name, base_length);
}
