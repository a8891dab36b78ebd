#include "unpack/member_name.h"

#include <cstring>

#include "platform/dos.h"

namespace {

constexpr int max_base_length = 8;
constexpr int max_extension_length = 3;

const char* const device_names[] = {
    "CON", "AUX", "PRN", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$",
};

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

bool is_device_name(const char* name, int base_length)
{
    for (const char* device : device_names) {
        int device_length = static_cast<int>(std::strlen(device));
        if (device_length != base_length) {
            continue;
        }
        int k = 0;
        while (k < base_length && dos::toupper(static_cast<unsigned char>(name[k])) == device[k]) {
            ++k;
        }
        if (k == base_length) {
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
