// The install sequence: the stages in their fixed order.
#include "install/install_sequence.h"

#include <cstring>

#include "install/autoexec.h"
#include "install/copy_pass.h"
#include "install/dos_path.h"
#include "install/exit_installer.h"
#include "install/extraction_pass.h"
#include "install/install_log.h"
#include "install/location_dialog.h"
#include "install/product_files.h"
#include "install/start.h"
#include "platform/dos.h"

namespace {

// A JUMP.BAT left by an earlier installation would run in place of the
// one the product writes; the first one DOS would find goes.
void remove_stale_jump_batch()
{
    const char* found = dos::searchpath("JUMP.BAT");
    if (found != nullptr) {
        log_jump_removed(found, dos::unlink(found));
    }
}

}  // namespace

void run_install()
{
    install_choices choices{};
    location_dialog(&choices);
    // The same string names the directory the packed files already lie in.
    if (std::strcmp(choices.source_path, choices.target_path) != 0 && run_copy_pass(&choices) != 0) {
        exit_installer(1);
    }
    copy_text(installed_target, sizeof installed_target, choices.target_path);
    files_installed = 1;
    remove_stale_jump_batch();
    run_extraction_pass(&choices);
    restore_start_directory();
    dos::sleep(1);
    update_autoexec(&choices);
    write_product_files(&choices);
}
