// Interrupting the run: a signal or a closed window ends it at the next
// poll or wait.
#pragma once

namespace host::layer {

// From a signal handler or a window close: the next poll or wait ends the
// run. Safe in a signal handler: it also wakes a blocked wait.
void request_interrupt();
bool interrupt_requested();
// Ends the run as interrupted when an interrupt is pending, as a poll
// would; for the places that stand in for a poll (an answered screen).
void honour_interrupt();
// From here on the run only ends: checkpoints serve nothing.
void note_ending();
bool run_ending();
// No interrupt pending, the run not ending (at the machine's reset).
void forget_interrupt();

}  // namespace host::layer
