// The single way out once graphics mode was entered.
#include "install/location_dialog.h"
#include "install/start.h"
#include "platform/dos.h"
#include "platform/gfx.h"

void exit_installer(std::int16_t code)
{
    gfx::closegraph();
    if (files_installed != 0) {
        // DOS keeps the current drive and directory after the program ends:
        // the user is left in the installed directory.
        enter_target_directory();
        dos::printf("To use Quintrel, type 'QN' at any DOS prompt.\n\n");
        if (autoexec_changed != 0) {
            dos::printf("Changes have been made to the AUTOEXEC.BAT file.\n");
            dos::printf("Re-boot your system now to allow changes to take effect.\n\n");
        }
    }
    dos::exit(code);
}
