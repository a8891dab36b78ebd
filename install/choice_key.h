// Reading a choice key on the screens that poll for buttons.
#pragma once

#include <cstdint>

// Reads one waiting key and returns it in upper case. An extended key is
// read whole (0, then its scan code) and gives 0, so that a scan code never
// passes for a letter (Del's 83 is 'S', F9's 67 is 'C').
std::int16_t read_choice_key();
