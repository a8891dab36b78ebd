// The image journal: a commit is one step, a journal left by a crash is
// replayed when whole and dropped when torn, and a journal is outside
// input, so a hostile one is refused or dropped and nothing in its place is
// ever followed.
#include "platform/host/image/image_journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "image_fixture.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "testing/reference_crc32.h"
#include "testing/test_support.h"

namespace {

namespace journal = host::image_journal;
using image_test::pattern_bytes;

constexpr std::size_t image_bytes = 65536;

std::vector<std::uint8_t> bytes_of(const std::string& text)
{
    return {text.begin(), text.end()};
}

void put(std::string* out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        *out += static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

// A journal laid out field by field, so that a case can set any field to
// what a writer never would; the checksum is right unless told.
struct journal_fields {
    struct piece {
        std::uint64_t offset;
        std::uint64_t length;  // as written: may differ from bytes.size()
        std::string bytes;
    };
    std::vector<piece> pieces;
    std::uint64_t image_size = image_bytes;
    std::uint32_t version = 1;
    std::int64_t count_extra = 0;    // added to the count of pieces
    std::int64_t size_extra = 0;     // added to the journal's own size
    std::string trailing;            // after the pieces, before the checksum
    std::uint32_t crc_flip = 0;      // xor-ed into the checksum
    std::string magic = "QNJOURNL";  // 8 bytes
};

std::string build(const journal_fields& f)
{
    std::string body;
    for (const journal_fields::piece& p : f.pieces) {
        put(&body, p.offset, 8);
        put(&body, p.length, 4);
        body += p.bytes;
    }
    body += f.trailing;
    std::string out = f.magic;
    put(&out, f.version, 4);
    put(&out, static_cast<std::uint64_t>(static_cast<std::int64_t>(f.pieces.size()) + f.count_extra), 4);
    put(&out, f.image_size, 8);
    put(&out, static_cast<std::uint64_t>(static_cast<std::int64_t>(32 + body.size() + 4) + f.size_extra), 8);
    out += body;
    put(&out, reference::crc32(out) ^ f.crc_flip, 4);
    return out;
}

class image_journal : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = support::make_temp_dir("image_journal");
        image_ = folder_ + "/disk.img";
        original_ = pattern_bytes(image_bytes, 11);
        support::write_file(image_, original_);
        fd_ = ::open(image_.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override
    {
        ::close(fd_);
    }

    std::string journal_file() const
    {
        return journal::journal_path(image_);
    }
    std::string image_now() const
    {
        return support::read_file(image_);
    }
    // The image with the changes applied in order.
    std::string changed(const std::vector<journal::change>& changes) const
    {
        std::string bytes = original_;
        for (const journal::change& c : changes) {
            bytes.replace(c.offset, c.bytes.size(), std::string(c.bytes.begin(), c.bytes.end()));
        }
        return bytes;
    }
    // Commits through a descriptor that cannot write: the journal is
    // written and synced, writing in place fails, so the journal is left as a
    // crash right after its sync leaves it.
    std::string leave_journal(const std::vector<journal::change>& changes)
    {
        const int read_only = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(read_only, 0);
        std::string error;
        EXPECT_FALSE(journal::commit(read_only, image_, changes, &error));
        EXPECT_NE(error.find("cannot write the image"), std::string::npos) << error;
        ::close(read_only);
        EXPECT_TRUE(support::file_exists(journal_file()));
        EXPECT_TRUE(image_now() == original_);
        return support::read_file(journal_file());
    }

    std::string folder_;
    std::string image_;
    std::string original_;
    int fd_ = -1;
};

// Three changes in one step: a FAT-like run at the start, a directory
// sector, and one over the first, which the order makes win.
std::vector<journal::change> sample_changes()
{
    return {{512, bytes_of(pattern_bytes(1024, 1))},
            {image_bytes - 512, bytes_of(pattern_bytes(512, 2))},
            {700, bytes_of("LATER WINS")}};
}

TEST_F(image_journal, commit_puts_the_changes_in_place_and_leaves_no_journal)
{
    std::string error;
    ASSERT_TRUE(journal::commit(fd_, image_, sample_changes(), &error)) << error;
    EXPECT_TRUE(image_now() == changed(sample_changes()));
    EXPECT_FALSE(support::file_exists(journal_file()));
    EXPECT_EQ(support::list_dir(folder_), std::vector<std::string>{"disk.img"});
    // Nothing to change is no step at all, and recovery then finds nothing.
    ASSERT_TRUE(journal::commit(fd_, image_, {}, &error)) << error;
    ASSERT_TRUE(journal::recover(fd_, image_, true, &error)) << error;
    ASSERT_TRUE(journal::recover(fd_, image_, false, &error)) << error;
    EXPECT_TRUE(image_now() == changed(sample_changes()));
    journal::finish(image_);
}

TEST_F(image_journal, commit_refuses_changes_outside_the_image_and_writes_nothing)
{
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    const struct {
        const char* name;
        std::vector<journal::change> changes;
    } cases[] = {
        {"one byte past the end", {{image_bytes, bytes_of("x")}}},
        {"over the end", {{image_bytes - 2, bytes_of("xyz")}}},
        {"far past the end", {{top - 1, bytes_of("xyz")}}},
        {"a good change before a bad one", {{0, bytes_of("good")}, {top, bytes_of("x")}}},
        {"more than the journal holds",
         std::vector<journal::change>(journal::max_journal_bytes / 4096 + 1,
                                      journal::change{0, std::vector<std::uint8_t>(4096, 'z')})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(journal::commit(fd_, image_, c.changes, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(image_now() == original_);
        EXPECT_FALSE(support::file_exists(journal_file()));
    }
}

// A host disk that cannot take the journal (here: a file size limit below
// the journal's size) fails the step before anything is written in place.
TEST_F(image_journal, a_journal_that_cannot_be_written_leaves_the_image_as_it_was)
{
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 512;
    const sighandler_t old_handler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    const bool committed = journal::commit(fd_, image_, {{0, bytes_of(pattern_bytes(1000, 3))}}, &error);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
    ::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(committed);
    EXPECT_NE(error.find("cannot write " + journal_file()), std::string::npos) << error;
    EXPECT_FALSE(support::file_exists(journal_file()));
    EXPECT_TRUE(image_now() == original_);
    ASSERT_TRUE(journal::commit(fd_, image_, {{0, bytes_of("fits now")}}, &error)) << error;
    EXPECT_EQ(image_now().substr(0, 8), "fits now");
}

TEST_F(image_journal, a_whole_journal_is_replayed_once_or_twice_to_the_same_bytes)
{
    const std::string left = leave_journal(sample_changes());
    // Until recovery, the journal fences every later step off.
    std::string error;
    EXPECT_FALSE(journal::commit(fd_, image_, {{0, bytes_of("other")}}, &error));
    EXPECT_NE(error.find("already"), std::string::npos) << error;
    EXPECT_TRUE(image_now() == original_);

    ASSERT_TRUE(journal::recover(fd_, image_, true, &error)) << error;
    EXPECT_TRUE(image_now() == changed(sample_changes()));
    EXPECT_FALSE(support::file_exists(journal_file()));
    // A crash after the changes were in place, before the journal went:
    // replayed again, the same bytes.
    support::write_file(journal_file(), left);
    ASSERT_TRUE(journal::recover(fd_, image_, true, &error)) << error;
    EXPECT_TRUE(image_now() == changed(sample_changes()));
    EXPECT_FALSE(support::file_exists(journal_file()));
    // And then the image takes new steps again.
    ASSERT_TRUE(journal::commit(fd_, image_, {{0, bytes_of("after")}}, &error)) << error;
    EXPECT_EQ(image_now().substr(0, 5), "after");
}

// A crash while the image was mounted through a link leaves the journal
// beside the image itself, where a mount by any other name finds it.
TEST_F(image_journal, an_image_named_through_a_link_has_its_journal_beside_itself)
{
    const std::string other = support::make_temp_dir("image_journal_link");
    const std::string link = other + "/link.img";
    ASSERT_EQ(::symlink(image_.c_str(), link.c_str()), 0);
    EXPECT_EQ(journal::journal_path(link), journal_file());
    const int read_only = ::open(link.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(read_only, 0);
    std::string error;
    EXPECT_FALSE(journal::commit(read_only, link, sample_changes(), &error));
    ::close(read_only);
    EXPECT_EQ(support::list_dir(other), std::vector<std::string>{"link.img"});
    ASSERT_TRUE(support::file_exists(journal_file()));
    ASSERT_TRUE(journal::recover(fd_, image_, true, &error)) << error;
    EXPECT_TRUE(image_now() == changed(sample_changes()));
    EXPECT_FALSE(support::file_exists(journal_file()));
}

TEST_F(image_journal, a_read_only_recovery_refuses_a_whole_journal_and_changes_nothing)
{
    const std::string left = leave_journal(sample_changes());
    const int read_only = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(read_only, 0);
    std::string error;
    EXPECT_FALSE(journal::recover(read_only, image_, false, &error));
    ::close(read_only);
    EXPECT_EQ(error, "left midway through a change, whose journal " + journal_file() +
                         " is beside it: mount it with ,rw once to complete the change");
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_TRUE(image_now() == original_);
    EXPECT_TRUE(support::read_file(journal_file()) == left);
}

// Every cut of a real journal (a crash while it was written), and every
// single-byte fault in it, never was in effect: a writable recovery drops
// it, a read-only one leaves it, the image unchanged either way.
TEST_F(image_journal, a_torn_or_damaged_journal_is_dropped_and_the_image_unchanged)
{
    const std::string whole = leave_journal({{100, bytes_of("abc")}, {4000, bytes_of("defgh")}});
    ::unlink(journal_file().c_str());
    std::vector<std::string> faults;
    for (std::size_t length = 0; length < whole.size(); ++length) {
        faults.push_back(whole.substr(0, length));
    }
    for (std::size_t at = 0; at < whole.size(); ++at) {
        std::string flipped = whole;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
        faults.push_back(flipped);
    }
    faults.push_back(whole + '\0');
    faults.push_back(std::string(whole.size(), '\0'));
    for (const std::string& fault : faults) {
        SCOPED_TRACE(testing::Message() << "fault " << (&fault - faults.data()));
        support::write_file(journal_file(), fault);
        std::string error;
        ASSERT_TRUE(journal::recover(fd_, image_, false, &error)) << error;
        EXPECT_TRUE(support::file_exists(journal_file()));
        ASSERT_TRUE(journal::recover(fd_, image_, true, &error)) << error;
        EXPECT_FALSE(support::file_exists(journal_file()));
        ASSERT_TRUE(image_now() == original_);
    }
}

// Journals whose checksum holds but whose fields no commit writes.
TEST_F(image_journal, a_hostile_journal_is_dropped_or_refused_and_never_applied)
{
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    const journal_fields::piece good{8, 3, "abc"};
    const struct {
        const char* name;
        std::function<void(journal_fields*)> make;
        bool refused;  // else dropped
    } cases[] = {
        {"the checksum wrong", [](journal_fields* f) { f->crc_flip = 1; }, false},
        {"another magic", [](journal_fields* f) { f->magic = "QNJOURNX"; }, false},
        {"another version", [](journal_fields* f) { f->version = 2; }, false},
        {"an offset past the end",
         [](journal_fields* f) {
             f->pieces.push_back({image_bytes, 1, "x"});
         },
         false},
        {"a change over the end",
         [](journal_fields* f) {
             f->pieces.push_back({image_bytes - 1, 2, "xy"});
         },
         false},
        {"an offset that wraps",
         [=](journal_fields* f) {
             f->pieces.push_back({top - 1, 3, "xyz"});
         },
         false},
        {"a huge count", [](journal_fields* f) { f->count_extra = 0x7FFFFFFF; }, false},
        {"one change fewer counted", [](journal_fields* f) { f->count_extra = -1; }, false},
        {"a length past the journal",
         [](journal_fields* f) {
             f->pieces.push_back({0, 0xFFFFFFFF, "x"});
         },
         false},
        {"bytes after the changes", [](journal_fields* f) { f->trailing = "junk"; }, false},
        {"its own size wrong", [](journal_fields* f) { f->size_extra = 4; }, false},
        {"a huge image", [=](journal_fields* f) { f->image_size = top; }, true},
        {"a smaller image", [](journal_fields* f) { f->image_size = image_bytes - 512; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal_fields fields;
        fields.pieces.push_back(good);
        c.make(&fields);
        const std::string hostile = build(fields);
        support::write_file(journal_file(), hostile);
        for (const bool writable : {false, true}) {
            std::string error;
            EXPECT_EQ(journal::recover(fd_, image_, writable, &error), !c.refused) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
            if (c.refused) {
                EXPECT_NE(error.find("not replayed"), std::string::npos) << error;
            }
        }
        EXPECT_EQ(support::file_exists(journal_file()), c.refused);
        ASSERT_TRUE(image_now() == original_);
        ::unlink(journal_file().c_str());
    }
    // The same framing with nothing hostile is replayed: the cases above
    // were refused for their one fault.
    journal_fields fields;
    fields.pieces.push_back(good);
    support::write_file(journal_file(), build(fields));
    std::string error;
    ASSERT_TRUE(journal::recover(fd_, image_, true, &error)) << error;
    EXPECT_EQ(image_now().substr(8, 3), "abc");
}

// A link, a folder or a pipe where the journal goes: neither recovery nor a
// commit follows, reads, removes or writes through it.
TEST_F(image_journal, nothing_but_a_regular_file_in_the_journals_place_is_used)
{
    const std::string target = folder_ + "/target";
    journal_fields fields;
    fields.pieces.push_back({0, 4, "LINK"});
    const std::string valid = build(fields);
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"a link to a whole journal",
         [&](const std::string& at) {
             support::write_file(target, valid);
             ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
         }},
        {"a link to nothing", [&](const std::string& at) { ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0); }},
        {"a folder", [](const std::string& at) { ASSERT_EQ(::mkdir(at.c_str(), 0755), 0); }},
        {"a pipe", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(c.make(journal_file()));
        const bool had_target = support::file_exists(target);
        struct stat before {};
        ASSERT_EQ(::lstat(journal_file().c_str(), &before), 0);
        for (const bool writable : {false, true}) {
            std::string error;
            EXPECT_FALSE(journal::recover(fd_, image_, writable, &error));
            EXPECT_NE(error.find(journal_file()), std::string::npos) << error;
        }
        std::string error;
        EXPECT_FALSE(journal::commit(fd_, image_, {{0, bytes_of("NEW")}}, &error));
        EXPECT_NE(error.find(journal_file()), std::string::npos) << error;
        struct stat after {};
        ASSERT_EQ(::lstat(journal_file().c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(support::file_exists(target), had_target);
        if (had_target) {
            EXPECT_TRUE(support::read_file(target) == valid);
        }
        EXPECT_TRUE(image_now() == original_);
        ::unlink(target.c_str());
        ASSERT_EQ(::remove(journal_file().c_str()), 0);
    }
}

// The mount runs the recovery: a read-only mount refuses an image left
// midway through a change, with the line that says what to do, and changes
// nothing; the writable mount it asks for completes the change, and the
// volume is whole.
TEST(image_journal_mount, a_read_only_mount_refuses_a_whole_journal_and_a_writable_one_replays_it)
{
    SKIP_WITHOUT_FAT_TOOLS();
    const std::string folder = support::make_temp_dir("image_journal_mount");
    const std::string image = folder + "/c.img";
    image_test::tool({"mkfs.fat", "-C", "-F", "12", image, "360"});
    image_test::fill_image(image, {{"OLD.TXT", "the file's bytes\r\n", image_test::utc(1994, 5, 17, 9, 0, 0), false}});
    const std::string before = support::read_file(image);
    const image_test::layout l = image_test::layout_of(before);
    const std::size_t record = image_test::record_at(before, l.root, l.data - l.root, "OLD     TXT");
    // A rename is one directory sector changed: the journal of it, left as
    // a crash after the journal's sync leaves it.
    std::string renamed = before.substr(record / 512 * 512, 512);
    renamed.replace(record % 512, 11, "NEW     TXT");
    const int read_only = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(read_only, 0);
    std::string error;
    ASSERT_FALSE(journal::commit(read_only, image, {{record / 512 * 512, bytes_of(renamed)}}, &error));
    ::close(read_only);
    ASSERT_TRUE(support::file_exists(journal::journal_path(image)));

    support::reset_machine();
    EXPECT_FALSE(host::mount('C', image, -1, &error));
    EXPECT_EQ(error, image + ": left midway through a change, whose journal " + journal::journal_path(image) +
                         " is beside it: mount it with ,rw once to complete the change");
    EXPECT_TRUE(support::read_file(image) == before);
    EXPECT_TRUE(support::file_exists(journal::journal_path(image)));

    ASSERT_TRUE(host::mount('C', image, -1, &error, 0, true)) << error;
    EXPECT_FALSE(support::file_exists(journal::journal_path(image)));
    const int handle = dos::open("C:\\NEW.TXT", dos::open_read_only | dos::open_binary);
    EXPECT_GE(handle, 0);
    dos::close(handle);
    EXPECT_LT(dos::open("C:\\OLD.TXT", dos::open_read_only | dos::open_binary), 0);
    host::reset();
    const support::run_result fsck = image_test::run_tool({"fsck.fat", "-n", image});
    EXPECT_EQ(fsck.code, 0) << fsck.out << fsck.err;

    // A torn journal never was in effect: a read-only mount reads the image
    // as it is, and leaves the journal for a writable one to drop.
    const std::string now = support::read_file(image);
    support::write_file(journal::journal_path(image), "QNJOURNL\1");
    support::reset_machine();
    EXPECT_TRUE(host::mount('C', image, -1, &error)) << error;
    EXPECT_TRUE(support::file_exists(journal::journal_path(image)));
    host::reset();
    EXPECT_TRUE(support::read_file(image) == now);
}

}  // namespace
