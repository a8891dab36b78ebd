// Writing streams. Text mode writes each LF as CR LF. Bytes collect in the
// stream's buffer and go to the file when it is full, on fseek and on
// fclose; a piece at least as large as the buffer that finds it empty goes
// to the file at once. Once data could not be written (a full drive), the
// stream's error flag is set and further writes fail.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/host/dos/dos_state.h"
#include "platform/host/dos/text_format.h"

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

// Bytes of one call on their way into a stream: how many of them are known
// to be in the file (settled) and how many wait in the buffer behind them.
// What a failed write-out held is lost, so it never counts.
struct pieces {
    dos::FILE* stream;
    std::size_t settled;
    std::size_t waiting;
};

// Writes the buffer out when it is full.
bool make_room(pieces* p)
{
    if (p->stream->length < stream_buffer_size) {
        return true;
    }
    if (!flush_stream(p->stream)) {
        return false;
    }
    p->settled += p->waiting;
    p->waiting = 0;
    return true;
}

// Bytes that go in as they are: copied into the buffer, or, a piece at
// least as large as the buffer meeting it empty, written straight out.
bool put_plain(pieces* p, const unsigned char* bytes, std::size_t count)
{
    dos::FILE* stream = p->stream;
    while (count > 0) {
        if (!make_room(p)) {
            return false;
        }
        if (stream->length == 0 && count >= stream_buffer_size) {
            handle* entry = find_handle(stream->handle);
            const long written = entry == nullptr ? -1 : write_counted(entry, bytes, count);
            if (written != static_cast<long>(count)) {
                stream->failed = true;
                return false;
            }
            p->settled += count;
            return true;
        }
        const std::size_t piece = std::min(count, stream_buffer_size - stream->length);
        std::memcpy(stream->buffer + stream->length, bytes, piece);
        stream->length += piece;
        p->waiting += piece;
        bytes += piece;
        count -= piece;
    }
    return true;
}

// Puts bytes into the stream: how many of them are known to be in the file
// or in the buffer, which is all of them unless a write failed. Text mode
// puts each LF as CR LF, and the bytes between line ends as they are.
std::size_t put_bytes(dos::FILE* stream, const unsigned char* bytes, std::size_t count)
{
    pieces p{stream, 0, 0};
    if (!stream->text) {
        return put_plain(&p, bytes, count) ? count : p.settled;
    }
    std::size_t done = 0;
    while (done < count) {
        const void* found = std::memchr(bytes + done, '\n', count - done);
        const std::size_t line_end =
            found == nullptr ? count : static_cast<std::size_t>(static_cast<const unsigned char*>(found) - bytes);
        if (!put_plain(&p, bytes + done, line_end - done)) {
            return p.settled;
        }
        done = line_end;
        if (done == count) {
            break;
        }
        if (!make_room(&p)) {
            return p.settled;
        }
        stream->buffer[stream->length++] = '\r';
        if (!make_room(&p)) {
            return p.settled;
        }
        stream->buffer[stream->length++] = '\n';
        ++p.waiting;
        ++done;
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
