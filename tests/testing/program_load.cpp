/*
 * Clears the emulated machine and the globals of the installer, the toolkit and the mouse layer,
 * so that tests sharing one process do not see each other's leftovers. The machine is reset first,
 * then the globals group by group. A global is covered only if it has a line here; one left out
 * carries its value into the next test.
 */
#include "testing/program_load.h"

#include <cstring>

#include "install/autoexec_rewrite.h"
#include "install/copy_file.h"
#include "install/copy_pass.h"
#include "install/exit_installer.h"
#include "install/extraction_pass.h"
#include "install/location_dialog.h"
#include "install/start.h"
#include "mouse/mouse.h"
#include "shared/buffers.h"
#include "shared/config_record.h"
#include "testing/test_support.h"
#include "ui/edit_field.h"

namespace support {

void reset_program()
{
    reset_machine();

    std::memset(config_record, 0, sizeof config_record);

    install_total_bytes = 0;
    install_bytes_done = 0;
    std::memset(copy_buffer, 0, sizeof copy_buffer);
    std::memset(message_text, 0, sizeof message_text);

    std::memset(extraction_failed, 0, sizeof extraction_failed);
    std::memset(failed_member_name, 0, sizeof failed_member_name);

    std::memset(installed_target, 0, sizeof installed_target);
    std::memset(edit_buffer, 0, sizeof edit_buffer);

    start_drive = 0;
    std::memset(start_directory, 0, sizeof start_directory);
    files_installed = 0;
    autoexec_changed = 0;
    autoexec_failed = 0;
    // Clearing the first byte makes the path an empty string; older characters may remain after
    // it.
    autoexec_old_path[0] = 0;
    autoexec_new_path[0] = 0;
    autoexec_menu_added = 0;

    insert_mode = 0;
    cursor_hidden = 0;
    std::memset(cursor_cell, 0, sizeof cursor_cell);

    mouse_buttons = 0;
    mouse_found = 0;
    pointer_visible = 0;
}

}  // namespace support
