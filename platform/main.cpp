// qninst: the emulated machine is set up from the command line, then the
// installer runs on it.
#include "install/copy_file.h"
#include "install/source_check.h"
#include "install/start.h"
#include "install/uninstall_screen.h"
#include "platform/host.h"

int main(int argc, char** argv)
{
    host::set_source_check(check_source);
    host::set_uninstall_screen(confirm_uninstall);
    return host::run(argc, argv, installer_main, install_table, install_table_rows);
}
