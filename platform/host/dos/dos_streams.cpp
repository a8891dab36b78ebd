// Streams: opening and closing, seeking and the end-of-file and error
// flags. A stream holds one handle and a 4 KiB buffer.
#include "platform/host/dos/dos_state.h"
#include "platform/host/dos/drive_ops.h"

namespace host::dos_state {

dos::FILE streams[stream_count];

bool flush_stream(dos::FILE* stream)
{
    if (!stream->writing || stream->length == 0) {
        return true;
    }
    handle* entry = find_handle(stream->handle);
    const long written = entry == nullptr ? -1 : write_counted(entry, stream->buffer, stream->length);
    const bool complete = written == static_cast<long>(stream->length);
    // What the drive could not take is lost, as DOS loses it.
    stream->length = 0;
    if (!complete) {
        stream->failed = true;
    }
    return complete;
}

namespace {

struct mode_parts {
    bool valid;
    int access;
    bool text;
    bool reading;
    bool append;
};

// "r", "w" and "a", each optionally followed by "b" (binary) or "t" (text).
mode_parts parse_mode(const char* mode)
{
    mode_parts parts{};
    if (mode == nullptr) {
        return parts;
    }
    switch (mode[0]) {
    case 'r':
        parts.access = dos::open_read_only;
        parts.reading = true;
        break;
    case 'w':
        parts.access = dos::open_write_only | dos::open_create | dos::open_truncate;
        break;
    case 'a':
        parts.access = dos::open_write_only | dos::open_create;
        parts.append = true;
        break;
    default:
        return parts;
    }
    parts.text = true;
    if (mode[1] == 'b' || mode[1] == 't') {
        parts.text = mode[1] == 't';
        parts.valid = mode[2] == '\0';
    } else {
        parts.valid = mode[1] == '\0';
    }
    return parts;
}

}  // namespace

}  // namespace host::dos_state

namespace dos {

using namespace host::dos_state;

FILE* fopen(const char* path, const char* mode)
{
    const mode_parts parts = parse_mode(mode);
    if (!parts.valid) {
        return nullptr;
    }
    FILE* stream = nullptr;
    for (FILE& candidate : streams) {
        if (!candidate.open) {
            stream = &candidate;
            break;
        }
    }
    if (stream == nullptr) {
        return nullptr;
    }
    const int number = dos::open(path, parts.access, dos::mode_read | dos::mode_write);
    if (number < 0) {
        return nullptr;
    }
    if (parts.append) {
        seek_handle(&handles[number], 0, 2);
    }
    stream->open = true;
    stream->handle = number;
    stream->text = parts.text;
    stream->reading = parts.reading;
    stream->writing = !parts.reading;
    stream->at_end = false;
    stream->failed = false;
    stream->position = 0;
    stream->length = 0;
    return stream;
}

int fclose(FILE* stream)
{
    if (!is_open(stream)) {
        return -1;
    }
    // Data lost earlier to a full drive makes the close fail too, so a
    // caller that checks only fclose still learns of it.
    const bool written = flush_stream(stream) && !(stream->writing && stream->failed);
    const bool closed = close_handle(stream->handle) == 0;
    stream->open = false;
    return written && closed ? 0 : -1;
}

int fseek(FILE* stream, long offset, int whence)
{
    if (!is_open(stream) || whence < 0 || whence > 2 || !flush_stream(stream)) {
        return -1;
    }
    handle* entry = find_handle(stream->handle);
    if (entry == nullptr) {
        return -1;
    }
    const long long here = entry->ops->seek(entry, 0, 1);
    const long long size = entry->ops->size(entry);
    if (here < 0 || size < 0) {
        return -1;
    }
    // Bytes already buffered but not taken lie before the host position.
    const long long unread = stream->reading ? static_cast<long long>(stream->length - stream->position) : 0;
    const long long base = whence == 0 ? 0 : whence == 1 ? here - unread : size;
    const long long target = base + offset;
    if (target < 0 || seek_handle(entry, target, 0) < 0) {
        return -1;
    }
    stream->position = 0;
    stream->length = 0;
    stream->at_end = false;
    return 0;
}

int feof(FILE* stream)
{
    return is_open(stream) && stream->at_end ? 1 : 0;
}

int ferror(FILE* stream)
{
    return is_open(stream) && stream->failed ? 1 : 0;
}

int fdiscard(FILE* stream)
{
    if (!is_open(stream)) {
        return -1;
    }
    const handle* entry = find_handle(stream->handle);
    if (entry == nullptr || !entry->replacing) {
        return fclose(stream);
    }
    // What waits in the buffer is dropped with the temporary file.
    stream->length = 0;
    const bool discarded = discard_handle(stream->handle) == 0;
    stream->open = false;
    return discarded ? 0 : -1;
}

}  // namespace dos
