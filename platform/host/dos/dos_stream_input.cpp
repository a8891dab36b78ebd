// Reading streams. Text mode drops every carriage return (so CR LF reads as
// LF) and ends the input at a Ctrl-Z; binary mode passes bytes unchanged.
#include <cstring>

#include "platform/host/dos/dos_state.h"

namespace host::dos_state {

namespace {

constexpr unsigned char carriage_return = 0x0D;
constexpr unsigned char end_of_text = 0x1A;  // Ctrl-Z

bool readable(const dos::FILE* stream)
{
    return is_open(stream) && stream->reading;
}

// Fills the buffer from the file: false at the end of the file or on an
// error (which sets the flag for it).
bool refill(dos::FILE* stream)
{
    stream->position = 0;
    stream->length = 0;
    handle* entry = find_handle(stream->handle);
    const int n = entry == nullptr ? -1 : dos::_read(stream->handle, stream->buffer, stream_buffer_size);
    if (n <= 0) {
        stream->at_end = n == 0;
        stream->failed = stream->failed || n < 0;
        return false;
    }
    stream->length = static_cast<std::size_t>(n);
    return true;
}

// The next character of a readable stream, or -1.
int next_character(dos::FILE* stream)
{
    for (;;) {
        if (stream->position == stream->length && !refill(stream)) {
            return -1;
        }
        const unsigned char c = stream->buffer[stream->position];
        if (!stream->text) {
            ++stream->position;
            return c;
        }
        if (c == end_of_text) {
            // The Ctrl-Z stays unread: every further read ends here too.
            stream->at_end = true;
            return -1;
        }
        ++stream->position;
        if (c != carriage_return) {
            return c;
        }
    }
}

}  // namespace

}  // namespace host::dos_state

namespace dos {

using namespace host::dos_state;

int fgetc(FILE* stream)
{
    // The packed-file decoder reads byte by byte: a buffered binary byte
    // is taken without any further work.
    if (readable(stream) && !stream->text && stream->position < stream->length) {
        return stream->buffer[stream->position++];
    }
    return readable(stream) ? next_character(stream) : -1;
}

char* fgets(char* buffer, int size, FILE* stream)
{
    if (buffer == nullptr || size <= 0 || !readable(stream)) {
        return nullptr;
    }
    int count = 0;
    while (count < size - 1) {
        const int c = next_character(stream);
        if (c < 0) {
            break;
        }
        buffer[count++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    buffer[count] = '\0';
    if (count == 0 && size > 1) {
        return nullptr;
    }
    return buffer;
}

std::size_t fread(void* buffer, std::size_t size, std::size_t count, FILE* stream)
{
    if (buffer == nullptr || size == 0 || count == 0 || !readable(stream) || count > SIZE_MAX / size) {
        return 0;
    }
    unsigned char* to = static_cast<unsigned char*>(buffer);
    const std::size_t wanted = size * count;
    std::size_t done = 0;
    while (done < wanted) {
        if (!stream->text && stream->position < stream->length) {
            const std::size_t available = stream->length - stream->position;
            const std::size_t piece = available < wanted - done ? available : wanted - done;
            std::memcpy(to + done, stream->buffer + stream->position, piece);
            stream->position += piece;
            done += piece;
            continue;
        }
        const int c = next_character(stream);
        if (c < 0) {
            break;
        }
        to[done++] = static_cast<unsigned char>(c);
    }
    return done / size;
}

}  // namespace dos
