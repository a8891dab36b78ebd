// The DOS file services at power-on and at the end of the process.
#include "platform/host/dos/dos_reset.h"

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/dos/dos_host_files.h"
#include "platform/host/dos/dos_state.h"
#include "platform/host/dos/drive_ops.h"
#include "platform/host/dos/replacing_file.h"
#include "platform/host/dos/temporary_files.h"

namespace host::internal {

using namespace dos_state;

void reset_dos()
{
    for (dos::FILE& stream : streams) {
        stream.open = false;
    }
    // Whatever was being written is dropped, as on a machine switched off:
    // no temporary file stays behind.
    for (int number = first_free_handle; number < handle_count; ++number) {
        discard_handle(number);
    }
    for (handle& entry : handles) {
        entry = handle{};
    }
    host::sync_written_folders();
    for (int number = 0; number < drive_count; ++number) {
        if (drives[number].mounted) {
            drives[number].ops->unmount(number);
        }
        drives[number] = drive{};
    }
    current_drive = 0;
    dos_path_variable.clear();
    fail("");
    use_component_walk(false);
    temporary_files::reset();
    fail_allocations_after(-1);
    fail_reads_after(-1);
}

void close_all_files()
{
    for (dos::FILE& stream : streams) {
        if (stream.open) {
            dos::fclose(&stream);
        }
    }
    for (int number = first_free_handle; number < handle_count; ++number) {
        close_handle(number);
    }
    host::sync_written_folders();
}

void discard_all_files()
{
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

namespace host {

void reset_files()
{
    internal::reset_dos();
}

}  // namespace host
