// --uninstall: an installation taken back from its install record (see
// install_record.h), on the drives mounted now, every step through the DOS
// layer. A file is removed only while its content is what the installation
// wrote; AUTOEXEC.BAT goes back to its backup only while it is the text
// the installation wrote; the target directory goes when it is empty.
#pragma once

#include <string>
#include <vector>

#include "platform/host/machine/install_record.h"

namespace host {

// An installation to take back: its target, the record's file ("" for
// an install log) and the record.
struct uninstall_job {
    std::string target;
    std::string record_path;
    install_record::record r;
};

// One step of an uninstall, as its log line names it.
struct uninstall_step {
    std::string action;   // remove, restore
    std::string path;     // DOS path
    std::string outcome;  // removed, restored, kept, failed, gone
    std::string reason;   // why kept or failed
    std::string from;     // a restore's backup
    bool folder = false;  // the target directory
};

// The record of the installation into target (a DOS path as typed),
// read and checked whole, with its drives mounted as they were. false
// after saying why on standard error, with the exit code: 1 for no usable
// record, 2 for a target that is no DOS path.
// With from_log, an install log is the record (install_record::read_log):
// files it gives no size for, and AUTOEXEC.BAT, are kept and named, and
// target "" takes the log's.
bool find_uninstall(const std::string& target, const std::string& from_log, uninstall_job* job, int* code);
// Takes the installation back. Says what it kept, and why, on standard
// output (dos::printf), and what failed on standard error; every step
// goes to the log and into steps. quiet: says nothing, logs nothing and
// leaves the record alone (a look at what a run would do, over an
// overlay). Over an overlay (--dry-run) the record stays as it is too.
// 0 when everything recorded is gone or restored, 1 when something was
// kept or failed.
int run_uninstall_job(const uninstall_job& job, std::vector<uninstall_step>* steps = nullptr, bool quiet = false);

// The steps as the uninstall screen lists them: what is kept first, then
// what is restored, then what is removed; each a verb and what it acts on.
std::vector<std::string> uninstall_screen_lines(const std::vector<uninstall_step>& steps);
// The steps of a dry run's plan of an uninstall, a line each: what it
// would remove, keep, restore and fail at, and the folders it would remove.
std::string uninstall_plan(const std::vector<uninstall_step>& steps);

}  // namespace host
