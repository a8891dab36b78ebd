// The source and target dialog.
#pragma once

#include <cstdint>

#include "platform/dos.h"

// The paths are kept whole: a default source built from a deep start
// directory never gets cut (a cut path would name another directory).
constexpr int install_path_size = dos::MAXPATH;
constexpr int edit_buffer_size = 256;

// What the user chose in the dialog, handed on to every later stage: the
// directory the distribution files are read from and the directory the
// product is installed into, each NUL-terminated.
struct install_choices {
    char source_path[install_path_size];
    char target_path[install_path_size];
};

extern char edit_buffer[edit_buffer_size];

// Shows the dialog on choices, set to the defaults first; returns once the
// target directory exists, with the start drive and directory current
// again.
void location_dialog(install_choices* choices);
// 0 when the directory exists now (entered or created), 1 otherwise, with
// dos::failure_reason saying why.
std::int16_t make_target_directory(const char* path);
// Makes the drive of target_path current and target_path its current
// directory; neither result is examined.
void enter_target_directory(const char* target_path);
// Normalises an accepted edit in place: one trailing backslash removed
// unless it follows a colon; a trailing colon gets a backslash.
void normalise_location(char* text);
