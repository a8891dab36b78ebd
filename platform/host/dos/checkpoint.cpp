// The one point where the DOS file services hand control to the display
// during long work: the flag the display's keeper thread sets, and the
// function the display side puts in for it. A program without a display
// (qnpack) never sets the flag, so the stream operations only load it.
#include "platform/host/dos/checkpoint.h"

#include <atomic>

namespace host::layer {

std::atomic<bool> work_due{false};
void (*work_server)() = nullptr;

}  // namespace host::layer
