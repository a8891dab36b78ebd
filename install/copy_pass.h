// The copy pass: the eleven distribution files from the source into the
// target directory, with the File and Total bars.
#pragma once

#include <cstdint>

struct install_choices;

// Scale of the Total bar, set to the distribution's size as the pass
// starts, and the bytes of the files the pass has copied whole so far.
extern std::int32_t install_total_bytes;
extern std::int32_t install_bytes_done;

// The progress of each copy of the pass, done of total bytes of the file
// being copied: the File bar to done of total, the Total bar to
// install_bytes_done and done of install_total_bytes.
void draw_copy_progress(std::int32_t done, std::int32_t total);
// The copy pass over the eleven files, from the source directory of choices
// into its target directory: 0 when all were copied, 1 after a failure
// (the user has seen the message).
std::int16_t run_copy_pass(const install_choices* choices);
