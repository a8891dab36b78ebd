// qnpack extract: each member into a folder, as the installer extracts it.
#include <cstdio>

#include "tools/qnpack/commands.h"
#include "tools/qnpack/read_verbs.h"
#include "unpack/packed_file_report.h"

namespace {

const char usage_text[] =
    "Usage: qnpack extract FILE... [-d DIR]\n"
    "Write the member of each packed file into DIR under its stored name,\n"
    "replacing a file of that name. Only bare DOS file names (8.3, no drive,\n"
    "no path) are accepted; other members are refused and nothing is\n"
    "created for them. A member that fails to decode leaves no file behind.\n"
    "\n"
    "  -d DIR    the folder to write into (created when missing; default the\n"
    "            current folder)\n"
    "  --help    show this text\n"
    "\n"
    "Example: qnpack extract /media/floppy/QNE.EX_ -d out\n"
    "Exit codes: 0 all extracted, 1 a file failed (named on standard error), 2 bad usage.\n";

bool extract_one(const std::string& file, const char* dos_path)
{
    packed_file_report report;
    bool ok = false;
    if (!qnpack::decode_member_of(file, dos_path, extract_packed_file_report, report, ok)) {
        return ok;
    }
    std::printf("%s: %s, %llu bytes\n", file.c_str(), qnpack::printable_name(report.member_name).c_str(),
                static_cast<unsigned long long>(report.output_bytes));
    if (report.trailer_word != report.running_crc) {
        // The installer checks nothing either; say so without failing.
        std::fprintf(stderr, "qnpack: %s: warning: trailer word %04X differs from the running CRC %04X\n",
                     file.c_str(), report.trailer_word, report.running_crc);
    }
    return true;
}

}  // namespace

int qnpack_extract(int argc, char** argv)
{
    return qnpack::run_read_verb("extract", usage_text, true, argc, argv, extract_one);
}
