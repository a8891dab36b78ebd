// Packed files: one compressed member behind a member header.
#pragma once

// Extracts the member of the packed file at path into the current
// directory, under its stored name. 0 when the member was extracted (or the
// file holds none); non-zero when anything failed, in which case no
// incomplete output is left behind.
int extract_packed_file(const char* path);
