/*
 * Runs the verbs that read packed files: the arguments become a read_request, each named file is
 * opened in turn and handed to the verb's work, and a failing file costs one line on stderr and
 * the final exit status. run_read_verb ties this together, and the work it is given can decode
 * through decode_member_of or test_input. One decoder state serves every file, so files must be
 * handled strictly one after another. The reason for a failed extraction has to be worded before
 * close_input resets the emulated machine it is asked from.
 */
#include "tools/qnpack/read_verbs.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/dos.h"
#include "tools/qnpack/image_output.h"
#include "unpack/unpack_status.h"

namespace qnpack {

namespace {

// The decoder of every file a verb reads, one at a time. Its output goes
// out in pieces of a megabyte: a large member then costs a few dozen writes
// rather than one per 4 KiB.
constexpr std::uint32_t output_piece_bytes = 1u << 20;
unpack_state decoder_state;

unpack_state* decoder()
{
    decoder_state.output_piece_size = output_piece_bytes;
    return &decoder_state;
}

}  // namespace

// Returns -1 when the verb should go on, otherwise the exit status to end with at once. Arguments
// are taken left to right, so whichever comes first, --help or a bad option, decides.
int parse_read_arguments(const char* verb, const char* usage, bool takes_folder, int argc, char** argv,
                         read_request& request)
{
    // Set by "--": after it "-x.ex_" is a file, not an unknown option.
    bool only_files = false;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (!only_files && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            std::fputs(usage, stdout);
            return exit_ok;
        }
        if (!only_files && std::strcmp(arg, "--") == 0) {
            only_files = true;
        } else if (!only_files && takes_folder && std::strcmp(arg, "-d") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "qnpack: %s: -d needs a folder\nTry 'qnpack %s --help'.\n", verb, verb);
                return exit_usage;
            }
            // Taken unseen, so a folder may begin with a dash; a repeated -d overrides the earlier
            // one.
            request.output_folder = argv[++i];
        } else if (!only_files && takes_folder && std::strcmp(arg, write_image_option) == 0) {
            request.write_image = true;
        } else if (!only_files && arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "qnpack: %s: unknown option %s\nTry 'qnpack %s --help'.\n", verb, arg, verb);
            return exit_usage;
        } else {
            // A lone "-" also lands here, as a file name.
            request.files.emplace_back(arg);
        }
    }
    if (request.files.empty()) {
        std::fprintf(stderr, "qnpack: %s: no FILE given\nTry 'qnpack %s --help'.\n", verb, verb);
        return exit_usage;
    }
    return -1;
}

int for_each_packed_file(const read_request& request, const read_work& work)
{
    output_place output;
    output.folder = request.output_folder;
    output.on_image = split_image_path(output.folder, output.image, output.inside);
    if (output.on_image) {
        // Mounted for each file, the folder made on the first.
        if (!request.write_image) {
            report_failure(output.folder, read_only_image_text(output.image));
            return exit_failed;
        }
    } else if (!output.folder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(output.folder, ec);
        // ec is tested rather than the returned bool, which is false also for a folder that
        // already exists.
        if (ec) {
            report_failure(output.folder, "cannot create the folder: " + ec.message());
            return exit_failed;
        }
    }
    int status = exit_ok;
    for (const std::string& file : request.files) {
        packed_input input;
        std::string error;
        bool ok = open_input(file, output, input, error);
        if (!ok) {
            report_failure(file, error);
        } else {
            ok = work(file, input);
        }
        // Needed after a failed open too, since a drive may already be mounted by then.
        close_input(input);
        if (!ok) {
            // Never set back to exit_ok: one bad file fails the run, but the rest are still
            // processed.
            status = exit_failed;
        }
    }
    return status;
}

int run_read_verb(const char* verb, const char* usage, bool takes_folder, int argc, char** argv, const read_work& work)
{
    read_request request;
    int early = parse_read_arguments(verb, usage, takes_folder, argc, argv, request);
    if (early >= 0) {
        return early;
    }
    if (takes_folder && request.output_folder.empty()) {
        // Left empty, the folder would mean no output, and open_input would mount no drive C:.
        request.output_folder.push_back('.');  // the current folder
    }
    return for_each_packed_file(request, [&](const std::string& file, packed_input& input) {
        bool ok = work(file, input);
        // Puts this file's lines out before a later file's failure goes to stderr.
        std::fflush(stdout);
        return ok;
    });
}

int test_input(packed_input& input, packed_file_report& report)
{
    return decode_packed_source(decoder(), input.source, unpack_sink{}, &report);
}

// Returns true only when a member was decoded. A file without one gives false with ok true, so the
// caller can tell it from a failure, which gives false with ok false.
bool decode_member_of(const std::string& file, packed_input& input, bool extract, packed_file_report& report, bool& ok)
{
    const int result = extract ? extract_packed_source(decoder(), input.source, true, input_self(input), &report)
                               : test_input(input, report);
    ok = result == 0;
    if (!ok) {
        report_failure(file, failure_text(report));
        return false;
    }
    if (!report.has_member) {
        std::printf("%s: no member (header size 0)\n", file.c_str());
        return false;
    }
    return true;
}

void report_failure(const std::string& file, const std::string& what)
{
    std::fprintf(stderr, "qnpack: %s: %s\n", file.c_str(), what.c_str());
}

// For a failed write or close the DOS layer's last failure is read, so call this before any other
// DOS call or close_input.
std::string failure_text(const packed_file_report& report)
{
    std::string text = unpack_outcome_text(report.outcome);
    if (report.outcome == unpack_bad_member_name) {
        text += " (\"" + printable_name(report.member_name) + "\")";
    } else if (report.outcome == unpack_bad_header_size) {
        text += " (" + std::to_string(report.header_size) + ")";
    } else if (report.outcome == unpack_crc_mismatch) {
        text = crc_mismatch_text(report);
    } else if (report.outcome == unpack_write_failed || report.outcome == unpack_close_failed) {
        // What the host said, in place of the guess of a full drive.
        text = std::string(report.outcome == unpack_write_failed ? "writing" : "closing") +
               " the member failed: " + output_failure_reason();
    } else if (report.outcome == unpack_no_room) {
        // Asked while the output folder is still the current drive.
        text = std::string(printable_name(report.member_name)) + " needs " + std::to_string(report.unpacked_size) +
               " bytes, the output folder has " + std::to_string(dos::diskfree(0)) + " free: not extracted";
    }
    return text;
}

std::string crc_mismatch_text(const packed_file_report& report)
{
    if (report.check != check_damaged) {
        return "";
    }
    // With four-digit words the text is 81 characters and its NUL.
    char text[96];
    std::snprintf(text, sizeof text,
                  "neither the trailer word %04X nor header word 16 %04X equals the running CRC %04X",
                  report.trailer_word, report.word_16, report.running_crc);
    return text;
}

const char* check_text(const packed_file_report& report)
{
    if (report.check == check_unverified) {
        return "none";
    }
    if (report.check == check_damaged) {
        return "differs";
    }
    // The trailer word wins when both match; as the damaged case is gone, a differing trailer
    // leaves word 16.
    return report.trailer_word == report.running_crc ? "trailer" : "word16";
}

std::string printable_name(const char* name)
{
    std::string out;
    for (const char* p = name; *p != '\0'; ++p) {
        // Unsigned, or a byte such as 0x81 could sign-extend and print as FFFFFF81 instead of
        // \x81.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

}  // namespace qnpack
