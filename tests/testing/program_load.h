// The whole program as it is at load, for in-process tests of the
// installer, the toolkit and the mouse layer.
#pragma once

namespace support {

// The emulated machine back to power-on (as reset_machine does), and every
// record, buffer and flag of the installer, the toolkit and the mouse layer
// zero, as the program finds them when it is loaded.
void reset_program();

}  // namespace support
