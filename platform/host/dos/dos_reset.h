// The DOS file services as a whole, for the machine's reset and its end:
// every drive and every open file at once.
#pragma once

namespace host::internal {

// DOS files: unmount every drive, A: current, empty PATH, close every
// handle and stream without writing anything out.
void reset_dos();
// Writes out and closes every open stream and handle (dos::exit does this
// before the process ends).
void close_all_files();
// Abandons every open file that is being written (discard, fdiscard: the
// destination stays as it was) and closes the others.
void discard_all_files();

}  // namespace host::internal
