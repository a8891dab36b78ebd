// qnpack list: what each packed file holds, one row per file.
#include <cstdio>

#include "tools/qnpack/commands.h"
#include "tools/qnpack/read_verbs.h"
#include "unpack/packed_file.h"

namespace {

const char usage_text[] =
    "Usage: qnpack list FILE...\n"
    "One row per packed file: the member name, the packed and unpacked size,\n"
    "the header fields the installer does not interpret (word 0, bytes 2 and\n"
    "3, words 4, 6 and 16, in hexadecimal), the trailer word and the check\n"
    "against the running CRC of the header and the decoded data: \"trailer\"\n"
    "or \"word16\" for the word that equals it, \"none\" when both words are\n"
    "0 (nothing recorded), \"differs\" for a damaged member, \"-\" when the\n"
    "data could not be decoded.\n"
    "\n"
    "  --help    show this text\n"
    "\n"
    "Example: qnpack list /media/floppy/*_\n"
    "Exit codes: 0 all listed, 1 a file failed (named on standard error), 2 bad usage.\n";

// Each title stands over the column that the widths in print_row produce: PACKED ends at column
// 22, which is 12 for the name, a space and 9 digits. Changing a width there means shifting the
// titles here.
const char column_titles[] = "MEMBER          PACKED   UNPACKED  W0   B2 B3 W4   W6   W16  TRAILER CHECK   FILE\n";

void print_row(const std::string& file, const packed_file_report& report)
{
    // A member that was not decoded has no CRC over its data to compare, so check_text is asked
    // only after a full decode.
    const char* crc = !report.decoded ? "-" : qnpack::check_text(report);
    std::printf("%-12s %9u %10u  %04X %02X %02X %04X %04X %04X %04X    %-7s %s\n",
                qnpack::printable_name(report.member_name).c_str(), report.packed_size, report.unpacked_size,
                report.word_0, report.byte_2, report.byte_3, report.word_4, report.word_6, report.word_16,
                report.trailer_word, crc, file.c_str());
}

bool list_one(const std::string& file, qnpack::packed_input& input)
{
    // Kept across calls, so the titles come once before the first file's row, however many files
    // are listed, and even when that first file fails.
    static bool titles_shown = false;
    if (!titles_shown) {
        std::fputs(column_titles, stdout);
        titles_shown = true;
    }
    packed_file_report report;
    int outcome = qnpack::test_input(input, report);
    // The row and the failure line are independent. A damaged file whose header could be read gets
    // its row on standard output and its failure on standard error; one that fails without a
    // member gets only the failure.
    if (report.has_member) {
        print_row(file, report);
    } else if (outcome == 0) {
        // A file with no member is still a success when the outcome is 0: it gets this placeholder
        // row and list_one returns true.
        std::printf("%-12s %9s %10s  %-31s %-14s %s\n", "(none)", "-", "-", "header size 0: no member", "",
                    file.c_str());
    }
    if (outcome != 0) {
        qnpack::report_failure(file, qnpack::failure_text(report));
    }
    return outcome == 0;
}

}  // namespace

int qnpack_list(int argc, char** argv)
{
    return qnpack::run_read_verb("list", usage_text, false, argc, argv, list_one);
}
