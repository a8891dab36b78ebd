// The distribution's files and the state shared by every copy.
#include "install/copy_file.h"

const char* const install_table[install_table_rows] = {
    "NOTES",      "QNINST.EXE", "QUINTREL.EX_", "QUINTREL.DO_", "QNE.EX_",     "ORBITS.EX_",
    "VX.EX_",     "SEEKER.EX_", "FORMS._",      "FORMS.DO_",    "CHANGES.NE_",
};

std::int32_t install_total_bytes;
std::int32_t install_bytes_done;
std::int32_t file_bytes_total;
std::int32_t file_bytes_done;
