// --emulator-config: the configuration lines of an emulator for the drives
// installed into.
#pragma once

#include <string>

namespace host::internal {

// --emulator-config: the emulator whose configuration lines are printed
// as the run ends ("" = none, as after reset); and, as the run ends, those
// lines on standard output when something was installed into a folder, or
// one line on standard error that says why there are none.
void want_emulator_config(const std::string& emulator);
void end_emulator_config();

}  // namespace host::internal
