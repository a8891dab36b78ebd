// What qnpack's list, extract and test share: their arguments, the walk
// over the packed files, and the wording of results and failures.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/qnpack/packed_input.h"
#include "unpack/packed_file.h"

namespace qnpack {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;

struct read_request {
    std::vector<std::string> files;
    std::string output_folder;  // extract only; "" = the current folder
    bool write_image = false;   // extract only: --write-image, an output folder on an image
};

// Parses FILE... (and -d DIR and --write-image when takes_folder). Returns -1 to go on, or
// the exit code after --help (0) or bad usage (2, message on stderr).
int parse_read_arguments(const char* verb, const char* usage, bool takes_folder, int argc, char** argv,
                         read_request& request);

// What a verb does with one packed file: gets the name as given and the
// open input, says whether the file went well.
using read_work = std::function<bool(const std::string& file, packed_input& input)>;

// The whole of a reading verb: parses its arguments (extract's default
// folder is the current one), then runs work on each file. The exit code.
int run_read_verb(const char* verb, const char* usage, bool takes_folder, int argc, char** argv, const read_work& work);

// Decodes the member of the input into report, extracting it into the
// output folder (a damaged member kept, as archive tools keep it) or only
// testing it, and reports a failure, or a file without member, itself.
// true when a member was decoded and the caller has its report to show.
bool decode_member_of(const std::string& file, packed_input& input, bool extract, packed_file_report& report, bool& ok);

// Decodes the input for a test into report; 0 or the outcome of the first
// failure.
int test_input(packed_input& input, packed_file_report& report);

// Runs one verb's work on each file, opened (with the output folder
// current, for extract). A file that cannot be opened is reported here, and
// so is an output folder on an image without --write-image (nothing done).
// Returns exit_ok or exit_failed.
int for_each_packed_file(const read_request& request, const read_work& work);

// One line on stderr: "qnpack: FILE: what".
void report_failure(const std::string& file, const std::string& what);

// The failure of a report as text, naming what was found ("the stored
// member name ... (\"..\\EVIL\")").
std::string failure_text(const packed_file_report& report);

// For a damaged member, "neither the trailer word XXXX nor header word 16
// ZZZZ equals the running CRC YYYY"; "" when the member is verified or
// unverified.
std::string crc_mismatch_text(const packed_file_report& report);

// The check of a decoded member in a word: "trailer" or "word16" (the word
// that equals the CRC), "none" (both are 0), "differs".
const char* check_text(const packed_file_report& report);

// A stored name made printable: bytes outside printable ASCII as \xNN.
std::string printable_name(const char* name);

}  // namespace qnpack
