// The check of a distribution before anything is written (--check-source):
// the eleven files of the install_table on the source, the member of every
// packed file decoded whole and verified without writing it, and room for
// each member and for the whole installation on the target's drive.
#pragma once

// Prints one line per problem found on standard output ("A:\VX.EX_: the
// file ends inside the compressed data"), or one line saying that the
// distribution is sound. source and target are DOS paths as typed
// (normalised here); nullptr stands for the default of the location
// dialog: the current drive and directory, and C:\QN. Writes nothing on
// any drive. 0 when no problem was found, 1 otherwise.
int check_source(const char* source, const char* target);
