// Helpers shared by the test programs: scratch folders, files, and running
// the built programs as child processes.
#pragma once

#include <string>
#include <vector>

namespace support {

// A new empty folder under the build tree, unique to this call.
std::string make_temp_dir(const std::string& tag);
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// Sorted names of the entries of a folder.
std::vector<std::string> list_dir(const std::string& path);
// The lines of a text, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

struct run_result {
    int code;  // exit code, or 128 + signal
    std::string out;
    std::string err;
};
// Runs a program with arguments (args[0] is the program's path), standard
// input from stdin_text, in the folder cwd ("" = the test's own).
run_result run_program(const std::vector<std::string>& args, const std::string& stdin_text = "",
                       const std::string& cwd = "");

// The pid of a process that has ended (waited for, so no longer in use
// until the system hands it out again).
long ended_pid();

// The emulated machine back to power-on for an in-process test, with
// dos::exit throwing host::exit_request and standard output captured.
void reset_machine();

}  // namespace support
