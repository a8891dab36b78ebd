// The copy pass: the eleven distribution files from the source into the
// target directory, with the File and Total bars.
#pragma once

#include <cstdint>

// The progress of each copy of the pass: both bars drawn to the counts.
void draw_copy_progress();
// The copy pass over the eleven files: 0 when all were copied, 1 after a
// failure (the user has seen the message).
std::int16_t run_copy_pass();
