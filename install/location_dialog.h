// The source and target dialog.
#pragma once

#include <cstdint>

#include "platform/dos.h"

// The paths are kept whole: a default source built from a deep start
// directory never gets cut (a cut path would name another directory).
constexpr int install_path_size = dos::MAXPATH;
constexpr int edit_buffer_size = 256;

extern char source_path[install_path_size];
extern char target_path[install_path_size];
extern char edit_buffer[edit_buffer_size];

// Shows the dialog; returns once the target directory exists, with the
// start drive and directory current again.
void location_dialog();
// 0 when the directory exists now (entered or created), 1 otherwise, with
// dos::failure_reason saying why.
std::int16_t make_target_directory(const char* path);
// Makes the drive of target_path current and target_path its current
// directory; neither result is examined.
void enter_target_directory();
// Normalises an accepted edit in place: one trailing backslash removed
// unless it follows a colon; a trailing colon gets a backslash.
void normalise_location(char* text);
