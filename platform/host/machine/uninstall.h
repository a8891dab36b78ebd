// --uninstall: an installation taken back from its install record (see
// install_record.h), on the drives mounted now, every step through the DOS
// layer. A file is removed only while its content is what the installation
// wrote; AUTOEXEC.BAT goes back to its backup only while it is the text
// the installation wrote; the target directory goes when it is empty.
#pragma once

#include <string>

namespace host {

// Undoes the installation into target (a DOS path as typed). Says what it
// kept, and why, on standard output, and what failed on standard error.
// 0 when everything recorded is gone or restored, 1 when something was
// kept or failed or there is no usable record, 2 for a target that is no
// DOS path.
// With from_log, an install log is the record (install_record::read_log):
// files it gives no size for, and AUTOEXEC.BAT, are kept and named, and
// target "" takes the log's.
int uninstall(const std::string& target, const std::string& from_log = "");

}  // namespace host
