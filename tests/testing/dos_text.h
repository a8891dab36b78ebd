// Text as DOS keeps it on disk.
#pragma once

#include <string>

// Every "\n" of text becomes CR LF.
inline std::string dos_text(const std::string& text)
{
    std::string bytes;
    for (char c : text) {
        if (c == '\n') {
            bytes += '\r';
        }
        bytes += c;
    }
    return bytes;
}
