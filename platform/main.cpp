// qninst: the emulated machine is set up from the command line, then the
// installer runs on it.
#include "install/copy_file.h"
#include "install/source_check.h"
#include "install/start.h"
#include "platform/host.h"

int main(int argc, char** argv)
{
    host::set_source_check(check_source);
    return host::run(argc, argv, installer_main, install_table, install_table_rows);
}
