// qnpack extract: each member into a folder, as the installer extracts it.
#include <cstdio>

#include "tools/qnpack/commands.h"
#include "tools/qnpack/read_verbs.h"
#include "unpack/packed_file.h"

namespace {

// The text promises the exit codes and what happens to refused, failed and damaged members, so it
// has to change along with extract_one and the decoding behind it. The doubled backslashes print
// as single ones.
const char usage_text[] =
    "Usage: qnpack extract FILE... [-d DIR] [--write-image]\n"
    "Write the member of each packed file into DIR under its stored name,\n"
    "replacing a file of that name once the member is complete. Only bare\n"
    "DOS file names (8.3, no drive, no path, no device) are accepted; other\n"
    "members are refused and nothing is created for them. A member that\n"
    "fails to decode, or that is larger than the free space of DIR, leaves\n"
    "DIR as it was: a file of its name keeps its old content. A member that\n"
    "decodes but whose check words (the trailer word and header word 16)\n"
    "are both non-zero and both differ from its CRC is kept as decoded, and\n"
    "reported as damaged.\n"
    "\n"
    "  -d DIR         the folder to write into (created when missing; default\n"
    "                 the current folder); IMAGE:\\DIR is the folder DIR on the\n"
    "                 FAT disk image IMAGE, IMAGE:\\ its root\n"
    "  --write-image  let -d write into a disk image (without it a folder on an\n"
    "                 image is refused, and the image left as it is)\n"
    "  --help         show this text\n"
    "A FILE or DIR written IMAGE:\\PATH is on a disk image when IMAGE is an\n"
    "existing regular file; any other name is a host path.\n"
    "\n"
    "Example: qnpack extract /media/floppy/QNE.EX_ -d out\n"
    "         qnpack extract QNE.EX_ -d 'c.img:\\QN' --write-image\n"
    "Exit codes: 0 all extracted and not damaged, 1 a file failed or is damaged\n"
    "(named on standard error), 2 bad usage.\n";

// Handles one FILE argument; run_read_verb receives this function as a callback. The result is
// true only for a member that was extracted and whose check words raise no mismatch.
bool extract_one(const std::string& file, qnpack::packed_input& input)
{
    packed_file_report report;
    bool ok = false;
    // When this returns false there is no member to describe, and ok already holds the result for
    // the file. It starts as false, so a path that leaves it alone counts as a failure.
    if (!qnpack::decode_member_of(file, input, true, report, ok)) {
        return ok;
    }
    // This line is printed before the CRC is judged, so a damaged member that was kept is listed
    // here as well as reported below.
    std::printf("%s: %s, %llu bytes\n", file.c_str(), qnpack::printable_name(report.member_name).c_str(),
                static_cast<unsigned long long>(report.output_bytes));
    std::string mismatch = qnpack::crc_mismatch_text(report);
    if (!mismatch.empty()) {
        // The file stays, as archive tools keep a member that fails its
        // check; the exit code says it is not intact.
        qnpack::report_failure(file, mismatch + " (" + qnpack::printable_name(report.member_name) + " kept)");
        return false;
    }
    return true;
}

}  // namespace

// Supplies only what is particular to this verb: its name, its help text and the work on one file.
// The value of run_read_verb becomes the exit code.
int qnpack_extract(int argc, char** argv)
{
    return qnpack::run_read_verb("extract", usage_text, true, argc, argv, extract_one);
}
