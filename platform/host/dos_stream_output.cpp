// Writing streams. Text mode writes each LF as CR LF. Bytes collect in the
// stream's buffer and go to the file when it is full, on fseek and on
// fclose; once data could not be written (a full drive), the stream's error
// flag is set and further writes fail.
#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/host/dos_state.h"
#include "platform/host/text_format.h"

namespace host::dos_state {

namespace {

bool writable(const dos::FILE* stream)
{
    return is_open(stream) && stream->writing && !stream->failed;
}

bool put_raw(dos::FILE* stream, unsigned char c)
{
    if (stream->length == stream_buffer_size && !flush_stream(stream)) {
        return false;
    }
    stream->buffer[stream->length++] = c;
    return true;
}

bool put_character(dos::FILE* stream, unsigned char c)
{
    if (stream->text && c == '\n' && !put_raw(stream, '\r')) {
        return false;
    }
    return put_raw(stream, c);
}

// Puts bytes into the stream: how many of them are known to be in the file
// or in the buffer, which is all of them unless a write failed.
std::size_t put_bytes(dos::FILE* stream, const unsigned char* bytes, std::size_t count)
{
    std::size_t settled = 0;  // bytes written out, or in the buffer after the last write-out
    std::size_t in_buffer = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t before = stream->length;
        if (!put_character(stream, bytes[i])) {
            return settled;
        }
        if (stream->length <= before) {
            // The buffer was written out before this byte went in.
            settled += in_buffer;
            in_buffer = 0;
        }
        ++in_buffer;
    }
    return count;
}

}  // namespace

}  // namespace host::dos_state

namespace dos {

using namespace host::dos_state;

int fputc(int c, FILE* stream)
{
    if (!writable(stream) || !put_character(stream, static_cast<unsigned char>(c))) {
        return -1;
    }
    return static_cast<unsigned char>(c);
}

int fputs(const char* text, FILE* stream)
{
    if (text == nullptr || !writable(stream)) {
        return -1;
    }
    const std::size_t length = std::strlen(text);
    return put_bytes(stream, reinterpret_cast<const unsigned char*>(text), length) == length ? 0 : -1;
}

std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count, FILE* stream)
{
    if (buffer == nullptr || size == 0 || count == 0 || !writable(stream) || count > SIZE_MAX / size) {
        return 0;
    }
    return put_bytes(stream, static_cast<const unsigned char*>(buffer), size * count) / size;
}

int fprintf(FILE* stream, const char* format, ...)
{
    if (format == nullptr || !writable(stream)) {
        return -1;
    }
    std::string text;
    std::va_list arguments;
    va_start(arguments, format);
    const int length = host::layer::format_text(&text, format, arguments);
    va_end(arguments);
    if (length < 0) {
        return -1;
    }
    const std::size_t done = put_bytes(stream, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return done == text.size() ? length : -1;
}

}  // namespace dos
