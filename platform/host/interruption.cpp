// An interrupted run abandons what it was writing.
#include "platform/dos.h"
#include "platform/host/dos_state.h"
#include "platform/host/internal.h"
#include "platform/host/replacing_file.h"

namespace host::internal {

void discard_all_files()
{
    using namespace dos_state;
    for (dos::FILE& stream : streams) {
        if (!stream.open) {
            continue;
        }
        if (stream.writing) {
            dos::fdiscard(&stream);
        } else {
            dos::fclose(&stream);
        }
    }
    for (int number = first_free_handle; number < handle_count; ++number) {
        const handle* entry = find_handle(number);
        if (entry == nullptr) {
            continue;
        }
        if (entry->can_write) {
            dos::discard(number);
        } else {
            dos::close(number);
        }
    }
    // What was put in place before the interruption stays there.
    sync_written_folders();
}

}  // namespace host::internal
