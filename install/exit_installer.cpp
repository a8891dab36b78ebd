// The single way out once graphics mode was entered, and what the run did.
#include "install/exit_installer.h"

#include "install/copy_file.h"
#include "install/extraction_pass.h"
#include "install/location_dialog.h"
#include "platform/dos.h"
#include "platform/gfx.h"
#include "unpack/unpack_status.h"

std::int16_t files_installed;
char installed_target[install_path_size];
std::int16_t autoexec_changed;
std::int16_t autoexec_failed;

namespace {

// What did not get installed, after the closing lines: each packed file
// that could not be extracted (it stays in the target directory), with
// what stopped it, and an AUTOEXEC.BAT that could not be edited. 1 when a
// packed file is named: the product is then incomplete. The AUTOEXEC.BAT
// line alone leaves the exit code as it was, as after the answer No, whose
// screen asks for the same changes by hand.
std::int16_t report_incomplete()
{
    std::int16_t incomplete = 0;
    for (int row = 0; row < install_table_rows; ++row) {
        if (extraction_failed[row] == 0) {
            continue;
        }
        const char* packed = install_table[row];
        const char* reason = unpack_outcome_text(extraction_failed[row]);
        if (failed_member_name[row][0] != 0) {
            dos::printf("%s could not be installed from %s: %s; %s was kept.\n", failed_member_name[row], packed,
                        reason, packed);
        } else {
            dos::printf("The file packed in %s could not be installed: %s; it was kept.\n", packed, reason);
        }
        incomplete = 1;
    }
    if (autoexec_failed != 0) {
        dos::printf("AUTOEXEC.BAT could not be edited and was not changed; make the changes shown by hand.\n");
    }
    if (incomplete != 0 || autoexec_failed != 0) {
        dos::printf("\n");
    }
    return incomplete;
}

}  // namespace

void exit_installer(std::int16_t code)
{
    gfx::closegraph();
    if (files_installed != 0) {
        // DOS keeps the current drive and directory after the program ends:
        // the user is left in the installed directory.
        enter_target_directory(installed_target);
        dos::printf("To use Quintrel, type 'QN' at any DOS prompt.\n\n");
        if (autoexec_changed != 0) {
            dos::printf("Changes have been made to the AUTOEXEC.BAT file.\n");
            dos::printf("Re-boot your system now to allow changes to take effect.\n\n");
        }
        // An installation that left something out is no success.
        if (report_incomplete() != 0 && code == 0) {
            code = 1;
        }
    }
    dos::exit(code);
}
