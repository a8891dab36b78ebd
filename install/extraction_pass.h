// The extraction pass of the install sequence.
#pragma once

#include <cstdint>

#include "install/copy_file.h"

struct install_choices;

// A bare DOS file name: 8.3 and the NUL.
constexpr int member_name_size = 13;

// For each install_table row whose packed file could not be extracted in
// this run, the unpack_outcome that stopped it (0 at load, and for a row
// extracted); its member's name, or "" when the packed file names none that
// DOS could hold.
extern std::int16_t extraction_failed[install_table_rows];
extern char failed_member_name[install_table_rows][member_name_size];

// Unpacks the nine packed files of the install_table in the target
// directory of choices, each row ending in "Done." (the packed file deleted) or in
// "Error" (the packed file kept), with the Total bar. Leaves the target
// drive and directory current and the pointer shown.
void run_extraction_pass(const install_choices* choices);
// Right edge of the Total bar once the packed file of an install_table row
// (2 to 10) is done: 97 + 44 x row, and the bar's full width, 544, after the
// last row.
std::int16_t extraction_bar_right(int row);
