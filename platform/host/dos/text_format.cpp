// printf-style formatting into a string: measured first, then written.
#include "platform/host/dos/text_format.h"

#include <cstdio>

namespace host::layer {

int format_text(std::string* text, const char* format, std::va_list arguments)
{
    text->clear();
    std::va_list measuring;
    // vsnprintf uses up the list it is handed, so the measuring and the writing pass each need a
    // copy of their own.
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    if (length < 0) {
        return length;
    }
    std::va_list writing;
    va_copy(writing, arguments);
    // One byte more for the NUL that vsnprintf ends with: "A:7" measures 3, is written into 4 and
    // cut back to 3.
    text->assign(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text->data(), text->size(), format, writing);
    va_end(writing);
    text->resize(static_cast<std::size_t>(length));
    return length;
}

}  // namespace host::layer
