// The extraction pass of the install sequence.
#pragma once

// Unpacks the nine packed files of the install_table in the target
// directory, each row ending in "Done." (the packed file deleted) or in
// "Error" (the packed file kept), with the Total bar. Leaves the target
// drive and directory current and the pointer shown.
void run_extraction_pass();
