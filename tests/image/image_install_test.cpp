// The demo installed into disk images mounted writable, of each kind the
// host's tools make: floppies, FAT16 and FAT32 volumes, the second partition
// of a partitioned disk and a fixed VHD image. After the install, and after
// a second install over the first, fsck.fat finds nothing and mtools reads
// back the tree a folder install gives, byte for byte and date for date.
// An image mounted read only says how to mount it writable; an image another
// program holds locked is refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "image_fixture.h"

namespace {

using namespace image_test;

// A run of qninst in UTC (mtools reads the entries' local times as UTC too).
support::run_result install(const std::string& mount, const std::vector<std::string>& more = {})
{
    std::vector<std::string> args{"/usr/bin/env", "TZ=UTC", QNINST_BINARY, "--demo", "--headless", "--mount", mount};
    args.insert(args.end(), more.begin(), more.end());
    return support::run_program(args);
}

// A file of a tree: its bytes and modification time.
struct tree_file {
    std::string bytes;
    std::time_t modified;
};
using tree = std::map<std::string, tree_file>;

tree read_tree(const std::string& folder)
{
    tree result;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (item.is_regular_file()) {
            struct stat status {};
            EXPECT_EQ(::stat(item.path().c_str(), &status), 0);
            result[std::filesystem::relative(item.path(), folder).string()] = {support::read_file(item.path()),
                                                                               status.st_mtime};
        }
    }
    return result;
}

// The two trees hold the same names and bytes; dates are the same, but for
// files dated as they were written (the two installs ran at different
// moments), which are only near.
void expect_same_tree(const tree& image, const tree& folder)
{
    std::vector<std::string> image_names;
    std::vector<std::string> folder_names;
    for (const auto& [name, file] : image) {
        image_names.push_back(name);
    }
    for (const auto& [name, file] : folder) {
        folder_names.push_back(name);
    }
    ASSERT_EQ(image_names, folder_names);
    const std::time_t recent = std::time(nullptr) - 24 * 3600;
    for (const auto& [name, file] : folder) {
        SCOPED_TRACE(name);
        const tree_file& other = image.at(name);
        EXPECT_TRUE(other.bytes == file.bytes);
        if (file.modified < recent) {
            EXPECT_EQ(other.modified, file.modified);
        } else {
            EXPECT_LE(std::abs(static_cast<long long>(other.modified - file.modified)), 3600);
        }
    }
}

// The folder installs to compare with: once, and once more over the first.
struct references {
    tree first;
    tree second;
};

const references& folder_references()
{
    static const references made = [] {
        references r;
        const std::string c = support::make_temp_dir("image_install_folder");
        const support::run_result once = install("C=" + c);
        EXPECT_EQ(once.code, 0) << once.err;
        r.first = read_tree(c);
        EXPECT_GT(r.first.size(), 10u);
        EXPECT_EQ(r.first.count("AUTOEXEC.BAT"), 1u);
        const support::run_result twice = install("C=" + c);
        EXPECT_EQ(twice.code, 0) << twice.err;
        r.second = read_tree(c);
        return r;
    }();
    return made;
}

// An image to install into: how to make it in a folder, the --mount
// settings after its path, where mtools finds the volume, and whether the
// demo fits.
struct image_kind {
    const char* name;
    std::vector<std::vector<std::string>> commands;  // "IMAGE" stands for the image's path
    const char* file;
    const char* settings;
    std::uint64_t volume_offset;
    std::uint64_t volume_bytes;  // 0: to the end of the file
    bool fits;
    bool vhd;  // a fixed VHD footer appended to the volume
};

// gtest names a case by its name.
void PrintTo(const image_kind& kind, std::ostream* out)
{
    *out << kind.name;
}

std::string with_image(std::string text, const std::string& image)
{
    const std::size_t at = text.find("IMAGE");
    return at == std::string::npos ? text : text.replace(at, 5, image);
}

// The volume alone, for fsck.fat (which reads a volume from its file's
// start to its end).
std::string volume_copy(const std::string& image, const image_kind& kind)
{
    if (kind.volume_offset == 0 && kind.volume_bytes == 0) {
        return image;
    }
    const std::string copy = image + ".volume";
    const std::string bytes = support::read_file(image);
    const std::uint64_t length = kind.volume_bytes != 0 ? kind.volume_bytes : bytes.size() - kind.volume_offset;
    write_sparse(copy, bytes.substr(kind.volume_offset, length));
    return copy;
}

class demo_into_image : public ::testing::TestWithParam<image_kind> {};

TEST_P(demo_into_image, leaves_a_clean_volume_holding_what_a_folder_gets)
{
    SKIP_WITHOUT_FAT_TOOLS();
    if (!have_fsck()) {
        GTEST_SKIP() << "fsck.fat not installed (dosfstools)";
    }
    const image_kind& kind = GetParam();
    const std::string dir = support::make_temp_dir("image_install");
    const std::string image = dir + "/" + kind.file;
    for (const std::vector<std::string>& command : kind.commands) {
        std::vector<std::string> args;
        for (const std::string& a : command) {
            args.push_back(with_image(a, image));
        }
        ASSERT_NO_FATAL_FAILURE(tool(args));
    }
    if (kind.vhd) {
        const int fd = ::open(image.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string footer = vhd_footer(kind.volume_bytes);
        EXPECT_EQ(::write(fd, footer.data(), footer.size()), 512);
        ::close(fd);
    }
    const std::string footer_before = support::read_file(image).substr(std::filesystem::file_size(image) - 512);
    const std::string mtools_target =
        kind.volume_offset == 0 ? image : image + "@@" + std::to_string(kind.volume_offset);

    for (int round = 0; round < (kind.fits ? 2 : 1); ++round) {
        SCOPED_TRACE(round == 0 ? "first install" : "second install");
        const support::run_result r = install("C=" + image + kind.settings);
        if (!kind.fits) {
            EXPECT_EQ(r.code, 1) << r.err;
            EXPECT_NE(r.err.find("the demo installation failed"), std::string::npos) << r.err;
            EXPECT_EQ(fsck_findings(volume_copy(image, kind)), "");
            return;
        }
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("qninst: the demo is installed on drive C:, the image " + image + "\n"), std::string::npos)
            << r.out;
        EXPECT_EQ(fsck_findings(volume_copy(image, kind)), "");
        const std::string out = support::make_temp_dir("image_install_out");
        ASSERT_NO_FATAL_FAILURE(tool({"mcopy", "-s", "-m", "-n", "-i", mtools_target, "::/*", out}));
        const references& folder = folder_references();
        expect_same_tree(read_tree(out), round == 0 ? folder.first : folder.second);
    }
    // A footer (of a VHD image, or the last sector of any other) is as it was.
    EXPECT_TRUE(support::read_file(image).substr(std::filesystem::file_size(image) - 512) == footer_before);
}

// Two partitions, FAT16 then FAT32, of an 80 MB disk: the sectors where the
// second starts.
constexpr std::uint64_t second_start = 67584;
const std::string two_partitions_table =
    "label: dos\nstart=2048, size=65536, type=6\nstart=" + std::to_string(second_start) + ", size=90000, type=c\n";

INSTANTIATE_TEST_SUITE_P(
    kinds, demo_into_image,
    ::testing::Values(
        image_kind{
            "fat12_floppy_1440", {{"mkfs.fat", "-C", "-F", "12", "IMAGE", "1440"}}, "a.img", ",rw", 0, 0, true, false},
        // 354 clusters of 1 KB: the demo does not fit; the run says so and
        // the volume stays clean.
        image_kind{
            "fat12_floppy_360", {{"mkfs.fat", "-C", "-F", "12", "IMAGE", "360"}}, "a.img", ",rw", 0, 0, false, false},
        image_kind{
            "fat16_32_mb", {{"mkfs.fat", "-C", "-F", "16", "IMAGE", "32768"}}, "c.img", ",rw", 0, 0, true, false},
        image_kind{
            "fat32_600_mb", {{"mkfs.fat", "-C", "-F", "32", "IMAGE", "614400"}}, "c.img", ",rw", 0, 0, true, false},
        image_kind{"mbr_second_partition_fat32",
                   {{"truncate", "-s", "80M", "IMAGE"},
                    {"sh", "-c", "printf '" + two_partitions_table + "' | sfdisk --no-reread --no-tell-kernel \"$0\"",
                     "IMAGE"},
                    {"mkfs.fat", "-F", "16", "--offset=2048", "IMAGE", "32768"},
                    {"mkfs.fat", "-F", "32", "-s", "1", "--offset=" + std::to_string(second_start), "IMAGE", "45000"}},
                   "disk.img",
                   ",partition=2,rw",
                   second_start * 512,
                   45000 * 1024,
                   true,
                   false},
        image_kind{"fixed_vhd_fat16",
                   {{"mkfs.fat", "-C", "-F", "16", "IMAGE", "32768"}},
                   "c.vhd",
                   ",rw",
                   0,
                   32768 * 1024,
                   true,
                   true}),
    [](const ::testing::TestParamInfo<image_kind>& kind) { return std::string(kind.param.name); });

class image_mount_refusals : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_FAT_TOOLS();
        dir_ = support::make_temp_dir("image_refusals");
        image_ = dir_ + "/c.img";
        ASSERT_NO_FATAL_FAILURE(tool({"mkfs.fat", "-C", "-F", "16", image_, "32768"}));
    }
    std::string dir_;
    std::string image_;
};

// Without ,rw the install is refused with the screen's text, and standard
// error and the log say once how to mount the image to install into it.
TEST_F(image_mount_refusals, a_read_only_image_says_how_to_mount_it_writable)
{
    const std::string before = support::read_file(image_);
    const std::string log = dir_ + "/install.log";
    const support::run_result r =
        support::run_program({QNINST_BINARY, "--demo", "--headless", "--mount", "C=c.img", "--log", log}, "", dir_);
    EXPECT_NE(r.code, 0);
    const std::string line =
        "drive C: is the image c.img, mounted read only; mount it as C=c.img,rw to install into it";
    const std::size_t first = r.err.find(line);
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(line, first + 1), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Unable to create Target."), std::string::npos) << r.err;
    EXPECT_NE(support::read_file(log).find(line), std::string::npos) << support::read_file(log);
    EXPECT_TRUE(support::read_file(image_) == before);
}

// An image another program holds under an open file description lock is
// not mounted writable: the run ends before anything, with one line.
TEST_F(image_mount_refusals, an_image_locked_by_another_program_is_refused)
{
    const int fd = ::open(image_.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
    const support::run_result r = install("C=" + image_ + ",rw");
    ::close(fd);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "qninst: --mount C=" + image_ + ",rw: " + image_ +
                         ": in use by another program, which holds a lock on it; stop that program first\n");
    EXPECT_EQ(install("C=" + image_ + ",rw").code, 0);
}

// An installation into a FAT16 image taken back: the image's tree as mtools
// reads it (names, bytes, dates) is the one before the install, fsck.fat
// finds nothing, and a CONFIG.QN changed since is kept and named. Mounted
// without ,rw the uninstall is refused with the way to mount it.
class uninstall_from_image : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_FAT_TOOLS();
        if (!have_fsck()) {
            GTEST_SKIP() << "fsck.fat not installed (dosfstools)";
        }
        dir_ = support::make_temp_dir("image_uninstall");
        image_ = dir_ + "/c.img";
        ASSERT_NO_FATAL_FAILURE(tool({"mkfs.fat", "-C", "-F", "16", image_, "32768"}));
        ASSERT_NO_FATAL_FAILURE(
            fill_image(image_, {{"AUTOEXEC.BAT", "@ECHO OFF\r\npath c:\\dos\r\n", utc(1993, 4, 1, 8, 0, 0), false},
                                {"DOS\\EDIT.COM", pattern_bytes(5000, 3), utc(1993, 3, 10, 6, 0, 0), false}}));
        before_ = listing();
        // A dry run first: its diff starts from the AUTOEXEC.BAT the image holds.
        const support::run_result dry = install("C=" + image_ + ",rw", {"--autoexec", "yes", "--dry-run"});
        ASSERT_EQ(dry.code, 0) << dry.err;
        EXPECT_NE(dry.out.find("\n @ECHO OFF\r\n-path c:\\dos\r\n"), std::string::npos) << dry.out;
        ASSERT_EQ(listing(), before_);
        const support::run_result r = install("C=" + image_ + ",rw", {"--autoexec", "yes"});
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_NE(listing(), before_);
    }
    // Every name (directories too) with the bytes and date of each file.
    std::string listing() const
    {
        const support::run_result names = run_tool({"mdir", "-/", "-b", "-a", "-i", image_, "::/"});
        EXPECT_EQ(names.code, 0) << names.err;
        const std::string out = support::make_temp_dir("image_uninstall_out");
        tool({"mcopy", "-s", "-m", "-n", "-i", image_, "::/*", out});
        std::string text = names.out;
        for (const auto& [name, file] : read_tree(out)) {
            text += name + " " + std::to_string(file.modified) + " " + std::to_string(file.bytes.size()) + " " +
                    std::to_string(std::hash<std::string>{}(file.bytes)) + "\n";
        }
        return text;
    }
    support::run_result uninstall(const std::string& settings, const std::vector<std::string>& more = {}) const
    {
        std::vector<std::string> args{"/usr/bin/env", "TZ=UTC",  QNINST_BINARY,           "--uninstall",
                                      "--headless",   "--mount", "C=" + image_ + settings};
        args.insert(args.end(), more.begin(), more.end());
        return support::run_program(args, "", dir_);
    }
    std::string dir_;
    std::string image_;
    std::string before_;
};

TEST_F(uninstall_from_image, gives_back_the_tree_it_had)
{
    const support::run_result listed = support::run_program({QNINST_BINARY, "--installed"});
    EXPECT_NE(listed.out.find("C:\\QN C=" + std::filesystem::canonical(image_).string() + " "), std::string::npos)
        << listed.out;

    const std::string installed = support::read_file(image_);
    const support::run_result dry = uninstall(",rw", {"--dry-run"});
    EXPECT_EQ(dry.code, 0) << dry.out << dry.err;
    EXPECT_NE(dry.out.find("restore C:\\AUTOEXEC.BAT from C:\\AUTOEXEC.QN\n"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("remove directory C:\\QN\n"), std::string::npos) << dry.out;
    // The restore's diff starts from the AUTOEXEC.BAT the install wrote.
    EXPECT_NE(dry.out.find("\n @ECHO OFF\r\n"), std::string::npos) << dry.out;
    EXPECT_TRUE(support::read_file(image_) == installed);

    const support::run_result r = uninstall(",rw");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "C:\\QN: uninstalled\n");
    EXPECT_EQ(fsck_findings(image_), "");
    EXPECT_EQ(listing(), before_);
    const support::run_result after = support::run_program({QNINST_BINARY, "--installed"});
    EXPECT_EQ(after.out.find(std::filesystem::canonical(image_).string()), std::string::npos) << after.out;
}

TEST_F(uninstall_from_image, keeps_a_changed_config_and_finishes_once_it_is_gone)
{
    std::string config = mtype(image_, "QN\\CONFIG.QN");
    ASSERT_GT(config.size(), 60u);
    config[60] = static_cast<char>(config[60] ^ 1);
    const std::string changed = dir_ + "/CONFIG.QN";
    support::write_file(changed, config);
    ASSERT_NO_FATAL_FAILURE(tool({"mcopy", "-o", "-i", image_, changed, "::/QN/CONFIG.QN"}));

    const support::run_result r = uninstall(",rw");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out,
              "C:\\QN\\CONFIG.QN was changed since the installation: kept\n"
              "C:\\QN: uninstalled in part: 1 kept, 0 failed\n");
    EXPECT_EQ(fsck_findings(image_), "");
    EXPECT_TRUE(mtype(image_, "QN\\CONFIG.QN") == config);
    const support::run_result names = run_tool({"mdir", "-/", "-b", "-i", image_, "::/QN"});
    EXPECT_EQ(support::lines_of(names.out).size(), 1u) << names.out;

    ASSERT_NO_FATAL_FAILURE(tool({"mdel", "-i", image_, "::/QN/CONFIG.QN"}));
    const support::run_result again = uninstall(",rw");
    EXPECT_EQ(again.code, 0) << again.out << again.err;
    EXPECT_EQ(fsck_findings(image_), "");
    EXPECT_EQ(listing(), before_);
}

TEST_F(uninstall_from_image, mounted_read_only_says_how_to_mount_it)
{
    const std::string installed = support::read_file(image_);
    for (const std::vector<std::string>& more : {std::vector<std::string>{}, {"--dry-run"}}) {
        const support::run_result r = uninstall("", more);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "qninst: --uninstall: drive C: is the image " + image_ +
                             ", mounted read only; mount it as C=" + image_ + ",rw to uninstall from it\n");
        EXPECT_TRUE(support::read_file(image_) == installed);
    }
}

// The record of an install into a partition is keyed by the image and the
// partition: another partition of the same image has no record, a read-only
// mount is told to name the partition again, and the right one is taken
// back to the volume it was, clean.
TEST(uninstall_from_a_partition, finds_the_record_of_that_partition_only)
{
    SKIP_WITHOUT_FAT_TOOLS();
    if (!have_fsck()) {
        GTEST_SKIP() << "fsck.fat not installed (dosfstools)";
    }
    const std::string dir = support::make_temp_dir("image_uninstall_partition");
    const std::string image = dir + "/disk.img";
    ASSERT_NO_FATAL_FAILURE(tool({"truncate", "-s", "80M", image}));
    ASSERT_NO_FATAL_FAILURE(tool(
        {"sh", "-c", "printf '" + two_partitions_table + "' | sfdisk --no-reread --no-tell-kernel \"$0\"", image}));
    ASSERT_NO_FATAL_FAILURE(tool({"mkfs.fat", "-F", "16", "--offset=2048", image, "32768"}));
    ASSERT_NO_FATAL_FAILURE(
        tool({"mkfs.fat", "-F", "32", "-s", "1", "--offset=" + std::to_string(second_start), image, "45000"}));
    const std::string second = image + "@@" + std::to_string(second_start * 512);
    ASSERT_NO_FATAL_FAILURE(fill_image(second, {{"USER.TXT", "mine\r\n", utc(1994, 2, 3, 4, 5, 6), false}}));
    const support::run_result before = run_tool({"mdir", "-/", "-b", "-a", "-i", second, "::/"});
    ASSERT_EQ(before.code, 0) << before.err;
    const support::run_result installed = install("C=" + image + ",partition=2,rw");
    ASSERT_EQ(installed.code, 0) << installed.err;
    const std::string key = std::filesystem::canonical(image).string() + ",partition=2";
    const support::run_result listed = support::run_program({QNINST_BINARY, "--installed"});
    EXPECT_NE(listed.out.find("C:\\QN C=" + key + " "), std::string::npos) << listed.out;

    const auto uninstall = [&](const std::string& settings) {
        return support::run_program({QNINST_BINARY, "--uninstall", "--headless", "--mount", "C=" + image + settings});
    };
    const support::run_result other = uninstall(",partition=1,rw");
    EXPECT_EQ(other.code, 1);
    EXPECT_NE(other.err.find("no record of an installation into C:\\QN on " +
                             std::filesystem::canonical(image).string() + ",partition=1 "),
              std::string::npos)
        << other.err;
    const support::run_result read_only = uninstall(",partition=2");
    EXPECT_EQ(read_only.code, 1);
    EXPECT_EQ(read_only.err, "qninst: --uninstall: drive C: is the image " + image +
                                 ", mounted read only; mount it as C=" + image +
                                 ",partition=2,rw to uninstall from it\n");

    const support::run_result r = uninstall(",partition=2,rw");
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    const std::string volume = dir + "/second.img";
    write_sparse(volume, support::read_file(image).substr(second_start * 512, 45000 * 1024));
    EXPECT_EQ(fsck_findings(volume), "");
    const support::run_result left = run_tool({"mdir", "-/", "-b", "-a", "-i", second, "::/"});
    EXPECT_EQ(left.code, 0) << left.err;
    EXPECT_EQ(left.out, before.out);
    EXPECT_EQ(mtype(second, "USER.TXT"), "mine\r\n");
}

}  // namespace
