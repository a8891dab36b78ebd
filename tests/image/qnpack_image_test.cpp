// qnpack writing into disk images: a distribution floppy made in one step,
// which the host's FAT tools read back and the installer installs from; the
// writes into an existing image that --write-image allows, and the one-line
// refusals without it; new images that never replace what they must not.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "image_fixture.h"
#include "testing/e2e_fixture.h"

namespace {

using namespace image_test;
using testing::HasSubstr;

support::run_result qnpack(std::vector<std::string> args, const std::string& cwd = "")
{
    args.insert(args.begin(), QNPACK_BINARY);
    return support::run_program(args, "", cwd);
}

// The demo's members unpacked into a folder: what a maintainer packs. The
// arguments of --dist or --image: the plain files as --copy, then the rest.
std::vector<std::string> payload_arguments()
{
    const std::string dir = support::make_temp_dir("qnpack_payload");
    std::vector<std::string> args;
    for (const char* name : plain_names) {
        args.insert(args.end(), {"--copy", std::string(DEMO_DIR) + "/" + name});
    }
    for (const auto& [packed, m] : demo_members()) {
        support::write_file(dir + "/" + m.name, m.bytes);
        args.push_back(dir + "/" + m.name);
    }
    return args;
}

// Files by name, each as its size and a hash of its bytes: what two trees
// compare by, and short enough to show when they differ.
using file_sums = std::map<std::string, std::string>;

std::string sum_of(const std::string& bytes)
{
    std::uint64_t hash = 14695981039346656037u;
    for (char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    }
    return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(hash);
}

file_sums sums_of(const std::map<std::string, std::string>& files)
{
    file_sums sums;
    for (const auto& [name, bytes] : files) {
        sums[name] = sum_of(bytes);
    }
    return sums;
}

// The files of a folder of an image as mtools reads them, by name.
file_sums image_files(const std::string& image, const std::string& folder = "")
{
    const support::run_result listed = run_tool({"mdir", "-b", "-i", image, "::/" + folder});
    EXPECT_EQ(listed.code, 0) << listed.err;
    std::map<std::string, std::string> files;
    for (const std::string& line : support::lines_of(listed.out)) {
        const std::string name = line.substr(line.find_last_of('/') + 1);
        if (name.empty() || name.back() == '/') {
            continue;
        }
        const support::run_result typed = run_tool({"mtype", "-i", image, "::/" + folder + "/" + name});
        EXPECT_EQ(typed.code, 0) << typed.err;
        files[name] = sum_of(typed.out);
    }
    return files;
}

void expect_fsck_clean(const std::string& image)
{
    const support::run_result check = run_tool({"fsck.fat", "-n", image});
    EXPECT_EQ(check.code, 0) << check.out << check.err;
}

class distribution_floppy : public ::testing::TestWithParam<unsigned> {};

// The floppy holds the distribution the folder holds, on the volume the
// host's formatter makes, and installs as the folder does.
TEST_P(distribution_floppy, holds_the_distribution_and_installs_from_it)
{
    SKIP_WITHOUT_FAT_TOOLS();
    const std::string size = std::to_string(GetParam());
    const std::string dir = support::make_temp_dir("qnpack_floppy");
    const std::vector<std::string> payload = payload_arguments();
    std::vector<std::string> args{"pack", "--image", size, dir + "/disk.img"};
    args.insert(args.end(), payload.begin(), payload.end());
    const support::run_result packed = qnpack(args);
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(packed.err, "");
    std::vector<std::string> dist_args{"pack", "--dist", dir + "/dist"};
    dist_args.insert(dist_args.end(), payload.begin(), payload.end());
    ASSERT_EQ(qnpack(dist_args).code, 0);

    const std::string image = support::read_file(dir + "/disk.img");
    ASSERT_NO_FATAL_FAILURE(tool({"mkfs.fat", "-C", dir + "/theirs.img", size}));
    const std::string theirs = support::read_file(dir + "/theirs.img");
    ASSERT_EQ(image.size(), theirs.size());
    EXPECT_EQ(image.substr(0x0B, 0x27 - 0x0B), theirs.substr(0x0B, 0x27 - 0x0B)) << "parameter block";
    EXPECT_EQ(image.substr(0x2B, 0x3E - 0x2B), theirs.substr(0x2B, 0x3E - 0x2B)) << "label and type";
    expect_fsck_clean(dir + "/disk.img");
    // The packed files byte for byte as --dist writes them, the copies as
    // they are.
    file_sums expected;
    for (const std::string& name : support::list_dir(dir + "/dist")) {
        expected[name] = sum_of(support::read_file(dir + "/dist/" + name));
    }
    EXPECT_EQ(expected.size(), 11u);
    EXPECT_EQ(image_files(dir + "/disk.img"), expected);

    // The user's side: the floppy as A:, read only.
    const char script[] =
        "wait 300\nkey i\nwait 500\nkey {Enter}\nwait 11600\nkey n\nwait 500\nkey {Enter}\nwait 500\n";
    support::write_file(dir + "/input.script", script);
    const std::string from_floppy = support::make_temp_dir("qnpack_floppy_c");
    const std::string from_folder = support::make_temp_dir("qnpack_floppy_c");
    const support::run_result installed =
        support::run_program({QNINST_BINARY, "--headless", "--mount", "A=" + dir + "/disk.img", "--mount",
                              "C=" + from_floppy, "--script", "input.script"},
                             "", dir);
    const support::run_result reference =
        support::run_program({QNINST_BINARY, "--headless", "--mount", "A=" + dir + "/dist", "--mount",
                              "C=" + from_folder, "--script", "input.script"},
                             "", dir);
    EXPECT_EQ(installed.code, 0) << installed.err;
    EXPECT_EQ(installed.out, reference.out);
    tree wanted;
    add_installation(wanted, "QN");
    EXPECT_EQ(sums_of(read_tree(from_floppy)), sums_of(wanted));
    EXPECT_EQ(sums_of(read_tree(from_folder)), sums_of(wanted));
    EXPECT_TRUE(support::read_file(dir + "/disk.img") == image) << "the floppy was changed";
}

INSTANTIATE_TEST_SUITE_P(sizes, distribution_floppy, ::testing::Values(1440u, 720u, 360u));

// --dist names a folder on the new floppy, made one level at a time.
TEST(new_floppy_image, puts_the_distribution_into_the_folder_dist_names)
{
    SKIP_WITHOUT_FAT_TOOLS();
    const std::string dir = support::make_temp_dir("qnpack_floppy_folder");
    support::write_file(dir + "/notes.txt", "notes\r\n");
    const support::run_result r =
        qnpack({"pack", "--image", "720", "disk.img", "--dist", "\\QN\\DISK1\\", "--copy", "notes.txt"}, dir);
    ASSERT_EQ(r.code, 0) << r.err;
    expect_fsck_clean(dir + "/disk.img");
    EXPECT_EQ(image_files(dir + "/disk.img", "QN/DISK1"), sums_of({{"NOTES.TXT", "notes\r\n"}}));
    EXPECT_EQ(image_files(dir + "/disk.img"), file_sums{});
}

// A new image replaces only a regular file, only once it is complete: a run
// that fails leaves what was at the name as it was, and no temporary file.
TEST(new_floppy_image, a_failed_run_leaves_the_name_as_it_was)
{
    SKIP_WITHOUT_FAT_TOOLS();
    const std::string dir = support::make_temp_dir("qnpack_floppy_fail");
    support::write_file(dir + "/ok.txt", "fits\r\n");
    support::write_file(dir + "/big.bin", pattern_bytes(400000, 9));  // does not pack below 360 KB
    support::write_file(dir + "/old.img", "an earlier image");
    std::filesystem::create_directory(dir + "/folder.img");
    struct failure {
        const char* what;
        std::vector<std::string> args;
        std::string line;
    };
    const failure failures[] = {
        {"a folder at the name", {"pack", "--image", "360", "folder.img", "ok.txt"}, "folder.img: not a plain file"},
        {"a missing input", {"pack", "--image", "360", "old.img", "ok.txt", "gone.txt"}, "old.img: no image written"},
        {"too much for the disk",
         {"pack", "--image", "360", "old.img", "ok.txt", "--copy", "big.bin"},
         "old.img: the distribution needs 401408 bytes, a 360 KB floppy holds 362496: no image written"},
        {"the input as the image", {"pack", "--image", "360", "old.img", "old.img"}, "old.img: is an input file"},
    };
    for (const failure& f : failures) {
        SCOPED_TRACE(f.what);
        const support::run_result r = qnpack(f.args, dir);
        EXPECT_EQ(r.code, 1);
        EXPECT_THAT(r.err, HasSubstr("qnpack: pack: " + f.line + "\n"));
        EXPECT_EQ(support::read_file(dir + "/old.img"), "an earlier image");
        EXPECT_TRUE(std::filesystem::is_directory(dir + "/folder.img"));
        EXPECT_EQ(support::list_dir(dir), (std::vector<std::string>{"big.bin", "folder.img", "ok.txt", "old.img"}));
    }
    // The same name once the run goes well: the old file replaced.
    const support::run_result r = qnpack({"pack", "--image", "360", "old.img", "--copy", "ok.txt"}, dir);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(image_files(dir + "/old.img"), sums_of({{"OK.TXT", "fits\r\n"}}));
}

// Without --write-image an existing image is never written; with it each
// place qnpack writes to may be on the image, and the image stays clean.
TEST(existing_image, is_written_only_with_write_image)
{
    SKIP_WITHOUT_FAT_TOOLS();
    const std::string dir = support::make_temp_dir("qnpack_write_image");
    ASSERT_NO_FATAL_FAILURE(tool({"mkfs.fat", "-C", dir + "/c.img", "1440"}));
    const std::string packed = std::string(DEMO_DIR) + "/QNE.EX_";
    const member& qne = demo_members().at("QNE.EX_");
    support::write_file(dir + "/NOTES.TXT", "notes\r\n");
    support::write_file(dir + "/SELF.TXT", "another\r\n");
    struct place {
        const char* what;
        std::vector<std::string> args;
        std::string named;  // how the refusal starts: the verb (pack) and the argument
    };
    const place places[] = {
        {"extract -d", {"extract", packed, "-d", "c.img:\\QN"}, "c.img:\\QN"},
        {"pack OUT_FILE", {"pack", "c.img:\\SRC\\NOTES.TX_", "NOTES.TXT"}, "pack: c.img:\\SRC\\NOTES.TX_"},
        {"pack --dist", {"pack", "--dist", "c.img:\\DIST", "NOTES.TXT"}, "pack: c.img:\\DIST"},
    };
    const std::string before = support::read_file(dir + "/c.img");
    for (const place& p : places) {
        SCOPED_TRACE(p.what);
        const support::run_result r = qnpack(p.args, dir);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err,
                  "qnpack: " + p.named + ": c.img is a disk image: qnpack writes into one only with --write-image\n");
        EXPECT_EQ(support::read_file(dir + "/c.img"), before);
    }
    for (const place& p : places) {
        SCOPED_TRACE(p.what);
        std::vector<std::string> args = p.args;
        args.emplace_back("--write-image");
        const support::run_result r = qnpack(args, dir);
        EXPECT_EQ(r.code, 0) << r.err;
    }
    expect_fsck_clean(dir + "/c.img");
    EXPECT_EQ(image_files(dir + "/c.img", "QN"), sums_of({{qne.name, qne.bytes}}));
    ASSERT_EQ(qnpack({"pack", "--dist", "dist", "NOTES.TXT"}, dir).code, 0);
    const std::string notes_packed = support::read_file(dir + "/dist/NOTES.TX_");
    EXPECT_EQ(image_files(dir + "/c.img", "SRC"), sums_of({{"NOTES.TX_", notes_packed}}));
    EXPECT_EQ(image_files(dir + "/c.img", "DIST"), sums_of({{"NOTES.TX_", notes_packed}}));

    // Read back from the image itself, into another of its folders, and over
    // the member written before: replaced whole, the image still clean.
    const support::run_result again = qnpack(
        {"extract", "c.img:\\SRC\\NOTES.TX_", "c.img:\\DIST\\NOTES.TX_", "-d", "c.img:\\QN", "--write-image"}, dir);
    EXPECT_EQ(again.code, 0) << again.err;
    expect_fsck_clean(dir + "/c.img");
    EXPECT_EQ(image_files(dir + "/c.img", "QN"), sums_of({{qne.name, qne.bytes}, {"NOTES.TXT", "notes\r\n"}}));

    // A member named as its own packed file, beside it on the image: never
    // written over it.
    ASSERT_EQ(qnpack({"pack", "c.img:\\QN\\SELF.EX_", "SELF.TXT", "--name", "SELF.EX_", "--write-image"}, dir).code, 0);
    const support::run_result self =
        qnpack({"extract", "c.img:\\QN\\SELF.EX_", "-d", "c.img:\\QN", "--write-image"}, dir);
    EXPECT_EQ(self.code, 1);
    EXPECT_THAT(self.err, HasSubstr("SELF.EX_")) << self.err;
    const support::run_result listed = qnpack({"list", "c.img:\\QN\\SELF.EX_"}, dir);
    EXPECT_EQ(listed.code, 0) << listed.err;

    // A read-only file on the image is left as it is.
    ASSERT_NO_FATAL_FAILURE(tool({"mattrib", "-i", dir + "/c.img", "+r", "::/SRC/NOTES.TX_"}));
    const support::run_result read_only = qnpack({"pack", "c.img:\\SRC\\NOTES.TX_", "SELF.TXT", "--write-image"}, dir);
    EXPECT_EQ(read_only.code, 1);
    EXPECT_EQ(read_only.err,
              "qnpack: pack: c.img:\\SRC\\NOTES.TX_: cannot create C:\\SRC\\NOTES.TX_: cannot write "
              "C:\\SRC\\NOTES.TX_: read only\n");
    EXPECT_EQ(image_files(dir + "/c.img", "SRC"), sums_of({{"NOTES.TX_", notes_packed}}));
    expect_fsck_clean(dir + "/c.img");
}

// An image another program holds (an emulator running on it) is not
// written, even with --write-image.
TEST(existing_image, held_by_another_program_is_not_written)
{
    SKIP_WITHOUT_FAT_TOOLS();
    const std::string dir = support::make_temp_dir("qnpack_locked_image");
    ASSERT_NO_FATAL_FAILURE(tool({"mkfs.fat", "-C", dir + "/c.img", "1440"}));
    const std::string before = support::read_file(dir + "/c.img");
    const int fd = ::open((dir + "/c.img").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    support::write_file(dir + "/NOTES.TXT", "notes\r\n");
    const std::vector<std::vector<std::string>> writes = {
        {"extract", std::string(DEMO_DIR) + "/QNE.EX_", "-d", "c.img:\\QN", "--write-image"},
        {"pack", "--dist", "c.img:\\DIST", "NOTES.TXT", "--write-image"},
    };
    for (const auto& args : writes) {
        const support::run_result r = qnpack(args, dir);
        EXPECT_EQ(r.code, 1) << args[0];
        EXPECT_THAT(r.err, HasSubstr("in use by another program")) << r.err;
        EXPECT_EQ(support::lines_of(r.err).size(), 1u) << r.err;
    }
    ::close(fd);
    EXPECT_TRUE(support::read_file(dir + "/c.img") == before);
    EXPECT_EQ(support::list_dir(dir), (std::vector<std::string>{"NOTES.TXT", "c.img"}));
}

TEST(qnpack_image_options, bad_usage_exits_2_with_one_message)
{
    const std::vector<std::vector<std::string>> cases = {
        {"pack", "--image", "1000", "disk.img", "A.TXT"},
        {"pack", "--image", "1440"},
        {"pack", "--image", "1440", "disk.img"},
        {"pack", "--image", "1440", "disk.img", "--name", "A.TXT", "A.TXT"},
        {"pack", "--image", "1440", "disk.img", "--dist", "x.img:\\QN", "A.TXT"},
        {"pack", "OUT.TX_", "--copy", "A.TXT"},
        {"list", "--write-image", "A.PK"},
    };
    const std::string dir = support::make_temp_dir("qnpack_image_usage");
    for (const auto& args : cases) {
        const support::run_result r = qnpack(args, dir);
        EXPECT_EQ(r.code, 2) << testing::PrintToString(args);
        EXPECT_THAT(r.err, testing::StartsWith("qnpack: ")) << testing::PrintToString(args);
        EXPECT_EQ(support::list_dir(dir), std::vector<std::string>{}) << testing::PrintToString(args);
    }
}

}  // namespace
