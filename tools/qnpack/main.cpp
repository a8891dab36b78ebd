// qnpack: looks into packed files with the installer's own extraction code,
// and builds new ones.
#include <cstdio>
#include <cstring>

#include "build_info.h"
#include "tools/qnpack/commands.h"

namespace {

// The pieces join at compile time, so QNINST_VERSION has to be a string literal.
constexpr char version_text[] = "qnpack (qninst) " QNINST_VERSION "\n";

// Written by hand, not built from the verbs table: a verb added there needs its lines here as
// well.
constexpr char usage_text[] =
    "Usage: qnpack list FILE...\n"
    "       qnpack extract FILE... [-d DIR] [--write-image]\n"
    "       qnpack test FILE...\n"
    "       qnpack pack [-1..-9] OUT_FILE IN_FILE [--name NAME] [--write-image]\n"
    "       qnpack pack [-1..-9] --dist DIR [--copy FILE]... FILE... [--write-image]\n"
    "       qnpack pack [-1..-9] --image KB IMAGE [--dist DIR] [--copy FILE]... FILE...\n"
    "List, extract, test and build the packed files of a Quintrel distribution.\n"
    "\n"
    "  list      member name, sizes, the header words the installer does not\n"
    "            interpret, the trailer word and whether it equals the CRC\n"
    "  extract   write each member into DIR (-d DIR, default the current folder)\n"
    "            under its stored name\n"
    "  test      decode each member without writing it and report what is found\n"
    "  pack      pack files (see 'qnpack pack --help')\n"
    "  --help    show this text ('qnpack VERB --help' for one verb)\n"
    "  --version show the version\n"
    "A FILE or DIR written IMAGE:\\PATH is PATH on the FAT disk image IMAGE (an\n"
    "existing regular file); qnpack writes into one only with --write-image.\n"
    "--image KB IMAGE packs a distribution onto a new floppy image.\n"
    "\n"
    "Example: qnpack extract /media/floppy/QNE.EX_ -d out\n"
    "Exit codes: 0 all went well, 1 a file failed, 2 bad usage.\n";

// A verb's run receives the arguments after its name, and what it returns becomes the exit code of
// the process.
struct verb {
    const char* name;
    int (*run)(int argc, char** argv);
};

constexpr verb verbs[] = {
    {"list", qnpack_list},
    {"extract", qnpack_extract},
    {"test", qnpack_test},
    {"pack", qnpack_pack},
};

}  // namespace

int main(int argc, char** argv)
{
    // Comes first because everything below reads argv[1].
    if (argc < 2) {
        std::fputs("qnpack: missing verb\nTry 'qnpack --help'.\n", stderr);
        return 2;
    }
    // Only the first argument is looked at here. In 'qnpack pack --help' that is "pack", so the
    // option travels on to the verb, which answers with its own text.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::fputs(version_text, stdout);
        return 0;
    }
    // Names match exactly and in full: "List" or "ext" falls through to the unknown verb message.
    for (const verb& v : verbs) {
        if (std::strcmp(argv[1], v.name) == 0) {
            // Skips the program name and the verb, so a verb's argv[0] is already its first
            // argument: 'qnpack list A B' has argc 4 and calls qnpack_list with 2 and {A, B}.
            // Verbs therefore loop from 0, not 1.
            return v.run(argc - 2, argv + 2);
        }
    }
    std::fprintf(stderr, "qnpack: unknown verb '%s'\nTry 'qnpack --help'.\n", argv[1]);
    return 2;
}
