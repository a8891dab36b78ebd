// The install log (platform/action_log.h) as the machine resets and ends it.
#pragma once

namespace host::internal {

// The install log: closed without a last line; or, as the run ends, the
// last line with the exit code written and the log closed (false when any
// line of the run could not be written).
void close_log();
bool end_log(int code);

}  // namespace host::internal
