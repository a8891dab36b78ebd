// Member names: which names a packed file may carry, the distribution's
// names for packed files, and how qnpack pack applies them.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "pack/encoder.h"
#include "pack/packed_writer.h"
#include "pack_helpers.h"
#include "testing/test_support.h"
#include "tools/qnpack/pack_file.h"

namespace {

// Checks the rules for member and packed names by direct calls, then runs the qnpack program on
// files in a temporary directory and judges it by exit code, error text and what lies on disk. The
// fixture prepares the directory and skips its tests where the program is not built, so the direct
// calls are then all that is checked. Packed files are either parsed with read_container, for the
// member name inside, or compared byte for byte with what qnpack::pack_buffer gives in the test
// process for the same data, name and level.
TEST(member_names, distribution_name_ends_the_extension_with_underscore)
{
    // The underscore takes the place of the extension's last character, so a one-letter extension
    // becomes the underscore alone (A.C gives A._), and a name without an extension gains one.
    const std::pair<const char*, const char*> cases[] = {{"QNE.EXE", "QNE.EX_"},
                                                         {"FORMS", "FORMS._"},
                                                         {"CHANGES.NEW", "CHANGES.NE_"},
                                                         {"A.C", "A._"},
                                                         {"QUINTREL.DOC", "QUINTREL.DO_"}};
    for (const auto& [member, packed] : cases) {
        EXPECT_EQ(qnpack::distribution_name(member), packed) << member;
    }
}

TEST(member_names, only_bare_dos_names_are_valid)
{
    // 12345678.123 fills both parts to their limit. COM0, COM10, LPT, CONS and CLOCK only resemble
    // device names: the device check has to compare the whole base name, not its beginning.
    for (const char* good :
         {"QNE.EXE", "FORMS", "A", "12345678.123", "$X!.~_", "A-B.(1)", "COM0", "COM10", "LPT", "CONS", "CLOCK"}) {
        EXPECT_TRUE(qnpack::is_valid_dos_name(good)) << good;
    }
    // A device name stays reserved with an extension (NUL.TXT, AUX.DAT), since DOS ignores the
    // extension there. Port numbers above DOS's own COM1 to COM4 and LPT1 to LPT3 are refused as
    // well.
    for (const char* bad : {"",       "TOOLONGNAME", "A.TOOL", "lower.txt", "A.",   ".EXE",    "A B",  "A.B.C",
                            "DIR\\X", "C:X",         "..",     "A*.EXE",    "CON",  "NUL.TXT", "LPT1", "AUX.DAT",
                            "PRN",    "CLOCK$",      "COM5",   "COM9.BIN",  "LPT4", "LPT9.TXT"}) {
        EXPECT_FALSE(qnpack::is_valid_dos_name(bad)) << bad;
    }
}

// The result is not yet checked against the 8.3 rules: a long host name gives a long default,
// which packing then refuses.
TEST(member_names, default_is_the_upper_case_base_name)
{
    EXPECT_EQ(qnpack::default_member_name("/some/dir/qne.exe"), "QNE.EXE");
    EXPECT_EQ(qnpack::default_member_name("forms"), "FORMS");
}

TEST(pack_file, refuses_bad_names_and_missing_input_and_leaves_no_output)
{
    const std::string dir = support::make_temp_dir("pack-refuse");
    support::write_file(dir + "/in", "data");
    std::string error;
    // The input exists here, so the refusal can come only from the space in the member name.
    EXPECT_FALSE(qnpack::pack_file(dir + "/OUT._", dir + "/in", "BAD NAME", 6, error));
    // Now the member name is good and the input is absent; the reason must name the path that
    // could not be read.
    EXPECT_FALSE(qnpack::pack_file(dir + "/OUT._", dir + "/missing", "IN", 6, error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    EXPECT_FALSE(support::file_exists(dir + "/OUT._"));
    // Output and input are the same path: packing would replace the source by its packed form, so
    // the call must refuse and leave the four bytes as they are.
    EXPECT_FALSE(qnpack::pack_file(dir + "/in", dir + "/in", "IN", 6, error));
    EXPECT_EQ(support::read_file(dir + "/in"), "data");
}

class qnpack_command : public testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns before dir is set, and GoogleTest then does not run the test body, so
        // no test works with an unset directory.
        if (std::string(QNPACK_BINARY).empty() || !support::file_exists(QNPACK_BINARY)) {
            GTEST_SKIP() << "qnpack is not built";
        }
        dir = support::make_temp_dir("qnpack-pack");
    }
    // Takes args by value, so the program's path and the subcommand go in front of a copy:
    // {"--dist", D} runs as QNPACK_BINARY pack --dist D, and the caller's list can be used again.
    support::run_result qnpack(std::vector<std::string> args)
    {
        args.insert(args.begin(), {QNPACK_BINARY, "pack"});
        return support::run_program(args);
    }
    std::string dir;
};

TEST_F(qnpack_command, dist_names_each_output_like_the_distribution)
{
    support::write_file(dir + "/qne.exe", "editor image");
    support::write_file(dir + "/forms", "forms data");
    // The argument after --dist is the output directory and the rest are inputs. The test does not
    // create out beforehand; the run has to.
    const auto r = qnpack({"-9", "--dist", dir + "/out", dir + "/qne.exe", dir + "/forms"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(support::list_dir(dir + "/out"), (std::vector<std::string>{"FORMS._", "QNE.EX_"}));
    // The underscore is only in the host file's name; the member name inside keeps the full
    // extension, which the packed name alone could not give back.
    EXPECT_EQ(read_container(to_bytes(support::read_file(dir + "/out/QNE.EX_"))).member_name, "QNE.EXE");
    EXPECT_EQ(read_container(to_bytes(support::read_file(dir + "/out/FORMS._"))).member_name, "FORMS");
}

// Every name the installer unpacks packs without a word; another is packed
// all the same, with a warning that lists the names it does unpack.
TEST_F(qnpack_command, dist_warns_of_a_name_the_installer_does_not_unpack)
{
    support::write_file(dir + "/qne.exe", "editor image");
    support::write_file(dir + "/changes.new", "changes");
    support::write_file(dir + "/readme.txt", "read me");
    auto r = qnpack({"--dist", dir + "/out", dir + "/qne.exe", dir + "/changes.new"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = qnpack({"--dist", dir + "/out", dir + "/readme.txt", dir + "/qne.exe"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find(dir + "/readme.txt: warning: the installer unpacks no README.TX_ (its packed files are "
                               "QUINTREL.EX_ QUINTREL.DO_ QNE.EX_ ORBITS.EX_ VX.EX_ SEEKER.EX_ FORMS._ FORMS.DO_ "
                               "CHANGES.NE_); packed all the same\n"),
              std::string::npos)
        << r.err;
    // The warning's list does contain QNE.EX_, so the search is for the full member name, which
    // would appear only if the known file were warned of too.
    EXPECT_EQ(r.err.find("QNE.EXE"), std::string::npos) << r.err;
    EXPECT_EQ(read_container(to_bytes(support::read_file(dir + "/out/README.TX_"))).member_name, "README.TXT");
}

// With --dist the packed file is named after the input, so --name cannot
// help; the hint says what does, and that works.
TEST_F(qnpack_command, dist_hint_for_a_name_dos_cannot_hold_works)
{
    // The base name has 15 characters where DOS allows 8, so the default member name cannot be
    // used.
    support::write_file(dir + "/quintrel-editor.exe", "editor image");
    auto r = qnpack({"--dist", dir + "/out", dir + "/quintrel-editor.exe"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.find("(use --name)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("rename it, or pack it alone with qnpack pack OUT_FILE IN_FILE --name NAME"),
              std::string::npos)
        << r.err;
    r = qnpack({dir + "/out/QNE.EX_", dir + "/quintrel-editor.exe", "--name", "QNE.EXE"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_container(to_bytes(support::read_file(dir + "/out/QNE.EX_"))).member_name, "QNE.EXE");
    // Without --dist, --name is the way.
    r = qnpack({dir + "/out/QNE.EX_", dir + "/quintrel-editor.exe"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("'QUINTREL-EDITOR.EXE' is not a bare DOS 8.3 name (use --name)"), std::string::npos) << r.err;
}

TEST_F(qnpack_command, dist_refuses_two_inputs_with_the_same_packed_name)
{
    support::write_file(dir + "/qne.exe", "first");
    support::write_file(dir + "/qne.exx", "second");
    // Both names lose their last letter to the underscore and would land in QNE.EX_.
    const auto r = qnpack({"--dist", dir + "/out", dir + "/qne.exe", dir + "/qne.exx"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("qne.exx"), std::string::npos) << r.err;
    // The member name tells which input the file came from: the second did not overwrite the
    // first.
    EXPECT_EQ(read_container(to_bytes(support::read_file(dir + "/out/QNE.EX_"))).member_name, "QNE.EXE");
}

TEST_F(qnpack_command, dist_says_what_happened_to_a_packed_name_given_again)
{
    support::write_file(dir + "/qne.exe", "first");
    support::write_file(dir + "/forms.exe", "forms");
    // qne.exx and missing.exe are never written. So in the fourth case qne.exx fails first and
    // qne.exe may not take over its packed name, while in the last the clash of names is reported
    // although qne.exx does not exist. ./qne.exe shows that another spelling of the same path
    // still counts as the same file.
    const struct {
        std::vector<std::string> inputs;
        const char* message;
    } cases[] = {
        {{"qne.exe", "qne.exe"}, ": named twice; "},
        {{"qne.exe", "./qne.exe"}, ": named twice; "},
        {{"missing.exe", "missing.exe"}, ": named twice; packing it into "},
        {{"qne.exx", "qne.exe"}, "whose packing failed above; not packed"},
        {{"qne.exe", "qne.exx"}, " is already packed from "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--dist", dir + "/out"};
        for (const std::string& in : c.inputs) {
            args.push_back(dir + "/" + in);
        }
        const auto r = qnpack(args);
        EXPECT_EQ(r.code, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("another file"), std::string::npos) << r.err;
    }
    // The first mention was packed and stays.
    EXPECT_EQ(read_container(to_bytes(support::read_file(dir + "/out/QNE.EX_"))).member_name, "QNE.EXE");
}

// More members than there are processors, of many sizes, packed at once:
// each output holds the bytes a lone packing gives, a failure leaves its
// output as it was, and the reasons come in the order the inputs were given.
TEST_F(qnpack_command, dist_packs_members_at_once_to_the_bytes_of_one_after_another)
{
    std::vector<std::string> args = {"--dist", dir + "/out"};
    std::vector<std::pair<std::string, std::string>> expected;  // packed name, input bytes
    for (int i = 0; i < 40; ++i) {
        std::string data;
        // The line counts run from 0 for member 0, an empty file, to 6 * 4 * 900 + 34 = 21634 for
        // member 34, so short and long jobs are mixed and finish out of order.
        for (int line = 0; line < (i % 7) * (i % 5) * 900 + i; ++line) {
            data += "line " + std::to_string(line * (i + 3) % 977) + " of member " + std::to_string(i) + "\n";
        }
        const std::string name = "m" + std::to_string(i) + ".txt";
        support::write_file(dir + "/" + name, data);
        args.push_back(dir + "/" + name);
        expected.emplace_back("M" + std::to_string(i) + ".TX_", data);
        // Three inputs that must fail stand between good ones: a missing file, a name DOS cannot
        // hold, and m3.txx, whose packed name M3.TX_ already belongs to m3.txt.
        if (i == 5) {
            args.push_back(dir + "/missing.dat");
        } else if (i == 17) {
            support::write_file(dir + "/bad name", "x");
            args.push_back(dir + "/bad name");
        } else if (i == 30) {
            args.push_back(dir + "/m3.txx");
        }
    }
    std::filesystem::create_directories(dir + "/out");
    // An earlier output under the name missing.dat would get; the failed input must not touch it.
    support::write_file(dir + "/out/MISSING.DA_", "old");
    const auto r = qnpack(args);
    EXPECT_EQ(r.code, 1);
    const std::size_t missing = r.err.find("missing.dat");
    const std::size_t bad = r.err.find("'BAD NAME' is not a bare DOS 8.3 name");
    const std::size_t conflict = r.err.find("m3.txx: " + dir + "/out/M3.TX_ is already packed from");
    // These must come before the order is compared: npos is the largest size_t, so an absent last
    // message would pass as coming after the others.
    ASSERT_NE(missing, std::string::npos) << r.err;
    ASSERT_NE(bad, std::string::npos) << r.err;
    ASSERT_NE(conflict, std::string::npos) << r.err;
    EXPECT_LT(missing, bad);
    EXPECT_LT(bad, conflict);
    EXPECT_EQ(support::read_file(dir + "/out/MISSING.DA_"), "old");
    // The 40 packed members and the old MISSING.DA_: the failed inputs add no file.
    EXPECT_EQ(support::list_dir(dir + "/out").size(), expected.size() + 1);
    for (const auto& [packed_name, data] : expected) {
        // Turns the packed name back into the member name: M0.TX_ gives M0.TXT.
        const std::string member = packed_name.substr(0, packed_name.size() - 1) + "T";
        // No level was given on the command line, so this also pins the program's default to 6.
        EXPECT_EQ(to_bytes(support::read_file(dir + "/out/" + packed_name)),
                  qnpack::pack_buffer(to_bytes(data), member, 6))
            << packed_name;
    }
}

// Members of many sizes, several of them longer than a chunk, packed in
// one pool whose threads take the chunks of all of them: every output
// holds the bytes of the member packed alone, at every level tried.
TEST_F(qnpack_command, dist_packs_members_over_several_chunks_to_the_bytes_of_lone_packs)
{
    const std::size_t chunk = qnpack::chunk_bytes;
    std::mt19937 gen(11);
    // The first member makes three chunks, the last of a single byte; one is exactly a chunk long,
    // and two are empty, one of them at the end of the list.
    const std::size_t sizes[] = {2 * chunk + 1, 0, chunk + 300, 1, 70000, chunk, 5000, 0};
    std::vector<std::string> args = {"--dist", dir + "/out"};
    std::vector<std::pair<std::string, bytes>> members;  // member name, bytes
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        bytes data(sizes[i]);
        // Bytes 0 to 19999 are random, 20000 to 59999 text, then random again. The text has 26
        // characters, so the index never reaches its terminating zero.
        for (std::size_t at = 0; at < data.size(); ++at) {
            // Random stretches between stretches of text.
            data[at] = (at / 20000) % 3 == 0 ? static_cast<uint8_t>(gen())
                                             : static_cast<uint8_t>("the member of the window, "[at % 26]);
        }
        const std::string name = "part" + std::to_string(i) + ".bin";
        support::write_file(dir + "/" + name, to_string(data));
        args.push_back(dir + "/" + name);
        members.emplace_back("PART" + std::to_string(i) + ".BIN", data);
    }
    for (const char* level : {"-2", "-6", "-9"}) {
        // A fresh copy for each level, so that the options do not pile up; each run replaces the
        // outputs of the one before.
        std::vector<std::string> with_level = args;
        with_level.insert(with_level.begin(), level);
        const auto r = qnpack(with_level);
        ASSERT_EQ(r.code, 0) << level << ": " << r.err;
        for (const auto& [member, data] : members) {
            const std::string packed_name = member.substr(0, member.size() - 1) + "_";
            // The digit of the option is the level: "-9" gives 9.
            EXPECT_TRUE(to_bytes(support::read_file(dir + "/out/" + packed_name)) ==
                        qnpack::pack_buffer(data, member, level[1] - '0'))
                << level << " " << packed_name;
        }
    }
}

// A member that cannot be read and an output that is no plain file fail
// as they fail packed alone, with the same reasons; the other members are
// packed, and nothing is left half-written.
TEST_F(qnpack_command, dist_failures_read_as_those_of_lone_packs_and_leave_nothing_behind)
{
    std::filesystem::create_directories(dir + "/in/FOLDER.BIN");
    // A directory stands where the packed file should go, so this member can be read but its
    // output cannot be put in place.
    std::filesystem::create_directories(dir + "/out/BLOCKED.BI_");
    // Ten bytes over a chunk, so the blocked member is one that is split into two.
    const bytes big(qnpack::chunk_bytes + 10, 'x');
    support::write_file(dir + "/in/BLOCKED.BIN", to_string(big));
    support::write_file(dir + "/in/GOOD.BIN", to_string(big));
    const auto r =
        qnpack({"--dist", dir + "/out", dir + "/in/FOLDER.BIN", dir + "/in/BLOCKED.BIN", dir + "/in/GOOD.BIN"});
    EXPECT_EQ(r.code, 1);
    const auto folder = qnpack({dir + "/alone._", dir + "/in/FOLDER.BIN"});
    const auto blocked = qnpack({dir + "/out/BLOCKED.BI_", dir + "/in/BLOCKED.BIN"});
    EXPECT_EQ(folder.code, 1);
    EXPECT_EQ(blocked.code, 1);
    for (const std::string& alone : {folder.err, blocked.err}) {
        // An empty text would be found in any string, and the search below would then prove
        // nothing.
        ASSERT_FALSE(alone.empty());
        EXPECT_NE(r.err.find(alone), std::string::npos) << "alone: " << alone << "with --dist: " << r.err;
    }
    // The exact list also rules out a FOLDER.BI_ and any temporary file.
    EXPECT_EQ(support::list_dir(dir + "/out"), (std::vector<std::string>{"BLOCKED.BI_", "GOOD.BI_"}));
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/out/BLOCKED.BI_"));
    EXPECT_TRUE(to_bytes(support::read_file(dir + "/out/GOOD.BI_")) == qnpack::pack_buffer(big, "GOOD.BIN", 6));
}

TEST_F(qnpack_command, out_file_is_any_host_name_and_replaced_whole)
{
    support::write_file(dir + "/in.txt", "notes");
    support::write_file(dir + "/old.pk", "old");
    auto r = qnpack({dir + "/old.pk", dir + "/in.txt"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(read_container(to_bytes(support::read_file(dir + "/old.pk"))).well_formed);
    // The output is a host file: its name need not be one DOS could hold.
    for (const char* name : {"new.pk", "long name.packed"}) {
        // The member name comes from in.txt, not from the output, so a space or a long extension
        // in the output's name does no harm.
        r = qnpack({dir + "/" + name, dir + "/in.txt"});
        EXPECT_EQ(r.code, 0) << name << ": " << r.err;
        EXPECT_TRUE(read_container(to_bytes(support::read_file(dir + "/" + name))).well_formed) << name;
    }
    // Only a plain file is replaced, and nothing is left beside it.
    std::filesystem::create_directory(dir + "/folder.pk");
    r = qnpack({dir + "/folder.pk", dir + "/in.txt"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("not a plain file"), std::string::npos) << r.err;
    // The whole directory is compared, so a leftover of the refused run or of the replacements
    // before it would show.
    EXPECT_EQ(support::list_dir(dir),
              (std::vector<std::string>{"folder.pk", "in.txt", "long name.packed", "new.pk", "old.pk"}));
}

TEST_F(qnpack_command, name_option_sets_the_member_name)
{
    support::write_file(dir + "/in.txt", "notes");
    // Without the option the member would be called IN.TXT, after the input.
    const auto r = qnpack({dir + "/X._", dir + "/in.txt", "--name", "READ.ME"});
    ASSERT_EQ(r.code, 0) << r.err;
    const packed_container c = read_container(to_bytes(support::read_file(dir + "/X._")));
    EXPECT_TRUE(c.well_formed);
    EXPECT_EQ(c.member_name, "READ.ME");
}

TEST_F(qnpack_command, refusals_name_the_problem_and_write_nothing)
{
    support::write_file(dir + "/long-file-name.text", "x");
    // Code 1 is for a command that is understood but cannot be carried out, here for its member
    // name; code 2 is for a faulty command line: an unknown option, no input, or --dist without a
    // directory.
    const struct {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{dir + "/A._", dir + "/long-file-name.text"}, 1},
        {{dir + "/A._", dir + "/long-file-name.text", "--name", "A.B.C"}, 1},
        {{dir + "/A._", dir + "/long-file-name.text", "--bogus"}, 2},
        {{dir + "/A._"}, 2},
        {{"--dist"}, 2},
    };
    for (const auto& c : cases) {
        const auto r = qnpack(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.back();
        EXPECT_NE(r.err.find("qnpack"), std::string::npos) << r.err;
    }
    // Every case that names an output names this one, so a single check after the loop covers
    // them.
    EXPECT_FALSE(support::file_exists(dir + "/A._"));
}

}  // namespace
