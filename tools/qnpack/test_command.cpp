// qnpack test: decodes each member without writing it.
#include <cstdio>

#include "tools/qnpack/commands.h"
#include "tools/qnpack/read_verbs.h"
#include "unpack/packed_file.h"

namespace {

// Passes test_one to run_read_verb, which calls it for each file and turns the results into the
// exit code; intact members are described on stdout, failures on stderr.
const char usage_text[] =
    "Usage: qnpack test FILE...\n"
    "Decode the member of each packed file without writing it, and report\n"
    "what is found: the member, its size and CRC, or what is wrong. The\n"
    "member is verified when its trailer word or its header word 16 equals\n"
    "the running CRC of the header and the decoded data, and unverified when\n"
    "both are 0 (its packer recorded no check); otherwise it is damaged,\n"
    "which counts as a failure.\n"
    "\n"
    "  --help    show this text\n"
    "\n"
    "Example: qnpack test /media/floppy/*_\n"
    "Exit codes: 0 all intact, 1 a file failed (named on standard error), 2 bad usage.\n";

bool test_one(const std::string& file, qnpack::packed_input& input)
{
    packed_file_report report;
    bool ok = false;
    // False means the outcome has already been reported, so ok is handed on without a second
    // message.
    if (!qnpack::decode_member_of(file, input, false, report, ok)) {
        return ok;
    }
    std::string name = qnpack::printable_name(report.member_name);
    // The text is empty for an unverified member too, so that one passes and is only marked in the
    // line below.
    std::string mismatch = qnpack::crc_mismatch_text(report);
    if (!mismatch.empty()) {
        qnpack::report_failure(file, mismatch);
        return false;
    }
    std::printf("%s: ok, %s, %llu bytes, CRC %04X%s\n", file.c_str(), name.c_str(),
                static_cast<unsigned long long>(report.output_bytes), report.running_crc,
                report.check == check_unverified ? " (unverified: no check word recorded)" : "");
    // A longer output is noted but still passes: 1003 bytes against an unpacked size of 1000 give
    // a note of 3.
    if (report.output_bytes != report.unpacked_size) {
        std::printf("%s: note: the last match runs %llu bytes past the unpacked size %u\n", file.c_str(),
                    static_cast<unsigned long long>(report.output_bytes - report.unpacked_size), report.unpacked_size);
    }
    return true;
}

}  // namespace

int qnpack_test(int argc, char** argv)
{
    // With takes_folder false, -d and --write-image are not among the arguments parsed.
    return qnpack::run_read_verb("test", usage_text, false, argc, argv, test_one);
}
