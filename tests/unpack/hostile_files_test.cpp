// The damaged and hostile packed files of tests/fixtures/unpack, each with
// the outcome beside it in expected.txt: every one ends cleanly, and none
// creates a file anywhere but in the current directory.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "unpack/packed_file.h"
#include "unpack/unpack_status.h"
#include "unpack_fixture.h"

namespace {

// Puts each listed fixture through two routes and compares the result with its outcome word. The
// shared set-up reads the listing and makes an outer folder with WORK inside it, mounted as drive
// C. One test unpacks the files one at a time from WORK and looks at both folders after each; the
// other hands all paths to a single qnpack run and matches its error lines. A new fixture needs
// its file and a listing line, plus a map entry if its outcome word is new.
const std::string fixture_dir = std::string(TEST_SOURCE_DIR) + "/fixtures/unpack";

struct fixture {
    std::string file;
    std::string outcome;
};

// Fields are split at white space, so a file name cannot contain a blank, and words after the
// second are ignored. A listing that cannot be opened gives an empty vector.
std::vector<fixture> read_expected()
{
    std::vector<fixture> fixtures;
    std::ifstream listing(fixture_dir + "/expected.txt");
    std::string line;
    while (std::getline(listing, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        fixture f;
        fields >> f.file >> f.outcome;
        fixtures.push_back(f);
    }
    return fixtures;
}

// Gives -1 for a word not in the map, which the extraction test refuses before it unpacks
// anything.
int outcome_named(const std::string& name)
{
    static const std::map<std::string, int> outcomes = {
        {"ok", unpack_ok},
        {"truncated_header", unpack_truncated_header},
        {"bad_header_size", unpack_bad_header_size},
        {"bad_member_name", unpack_bad_member_name},
        {"truncated_data", unpack_truncated_data},
        {"data_overrun", unpack_data_overrun},
        {"count_too_large", unpack_count_too_large},
        {"run_past_table", unpack_run_past_table},
        {"bad_single_symbol", unpack_bad_single_symbol},
        {"incomplete_code", unpack_incomplete_code},
    };
    auto found = outcomes.find(name);
    return found == outcomes.end() ? -1 : found->second;
}

class hostile_files : public testing::Test {
protected:
    void SetUp() override
    {
        fixtures = read_expected();
        // Without this a missing or emptied listing would let the extraction loop pass with
        // nothing tested.
        ASSERT_GT(fixtures.size(), 30u);
        // Found out before this machine is set up, since finding out resets it.
        unpack_test::layer();
        // The current directory is a folder inside another, so that a file
        // created beside it or above it would show.
        outer = support::make_temp_dir("hostile");
        work = outer + "/WORK";
        support::reset_machine();
        std::filesystem::create_directory(work);
        std::string error;
        ASSERT_TRUE(host::mount('C', outer, -1, &error)) << error;
        // Drives count from 0 for A, so 2 is C; the relative name PACKED.PK then resolves inside
        // WORK.
        dos::setdisk(2);
        ASSERT_EQ(dos::chdir("C:\\WORK"), 0);
    }
    void TearDown() override
    {
        host::reset();
    }

    std::vector<fixture> fixtures;
    std::string outer;
    std::string work;
};

TEST_F(hostile_files, each_ends_with_its_outcome_and_creates_nothing_else)
{
    for (const fixture& f : fixtures) {
        SCOPED_TRACE(f.file);
        int expected = outcome_named(f.outcome);
        ASSERT_GE(expected, 0) << "unknown outcome " << f.outcome;
        support::write_file(work + "/PACKED.PK", support::read_file(fixture_dir + "/" + f.file));
        int result = extract_packed_file("PACKED.PK");
        EXPECT_EQ(result, expected) << unpack_outcome_text(result);
        EXPECT_EQ(support::list_dir(outer), std::vector<std::string>{"WORK"});
        std::vector<std::string> left = support::list_dir(work);
        // A member that fails while decoding had its output open: the
        // layer's discard must leave nothing of it.
        bool opened = expected >= unpack_truncated_data && expected <= unpack_incomplete_code;
        // A failure before the output is opened must leave the archive alone on every layer; a
        // later one only where the layer discards writes.
        if (expected != unpack_ok && (!opened || unpack_test::layer().discards_writes)) {
            EXPECT_EQ(left, std::vector<std::string>{"PACKED.PK"});
        }
        // Outputs are removed so that the next fixture's listing starts with the archive alone.
        for (const std::string& name : left) {
            if (name != "PACKED.PK") {
                std::filesystem::remove(work + "/" + name);
            }
        }
    }
}

TEST_F(hostile_files, qnpack_test_names_each_failing_file)
{
    std::vector<std::string> args = {QNPACK_BINARY, "test"};
    std::map<std::string, std::string> failing;
    for (const fixture& f : fixtures) {
        args.push_back(fixture_dir + "/" + f.file);
        if (f.outcome != "ok") {
            failing[fixture_dir + "/" + f.file] = unpack_outcome_text(outcome_named(f.outcome));
        }
    }
    support::run_result result = support::run_program(args, "", outer);
    EXPECT_EQ(result.code, 1);
    std::istringstream lines(result.err);
    std::string line;
    std::size_t count = 0;
    while (std::getline(lines, line)) {
        ++count;
        bool matched = false;
        for (const auto& [file, text] : failing) {
            // Searching back from position 0 makes this a prefix test, so a line may carry more
            // after the outcome text.
            if (line.rfind("qnpack: " + file + ": " + text, 0) == 0) {
                matched = true;
            }
        }
        EXPECT_TRUE(matched) << line;
    }
    // The loop above would also pass on no output at all; the count rules that out.
    EXPECT_EQ(count, failing.size()) << result.err;
    EXPECT_EQ(support::list_dir(outer), std::vector<std::string>{"WORK"});
}

}  // namespace
