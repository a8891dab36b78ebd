// An interruption in the middle of long work (a copy between two chunks, an
// extraction between two bytes) ends the run at once and abandons every file
// being written: the destination stays exactly as it was.
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/host/input/interruption.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

class Interruption : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_machine();
        folder_ = support::make_temp_dir("interruption");
        support::write_file(folder_ + "/OLD.TXT", "old contents");
        support::write_file(folder_ + "/PACKED", "packed bytes");
        std::string error;
        ASSERT_TRUE(host::mount('C', folder_, -1, &error)) << error;
        dos::setdisk(2);
        int driver = gfx::EGA, mode = gfx::EGAHI;
        gfx::initgraph(&driver, &mode, "");
    }
    void TearDown() override
    {
        support::reset_machine();
    }

    // Files being written through a stream and a handle, a file being read,
    // then the request, then `next`: the run's exit code.
    int interrupt_before(void (*next)())
    {
        dos::FILE* over = dos::fopen("C:\\OLD.TXT", "wb");
        dos::FILE* reading = dos::fopen("C:\\PACKED", "rb");
        const int fresh = dos::open("C:\\NEW.TXT", dos::open_write_only | dos::open_create | dos::open_truncate);
        EXPECT_TRUE(over != nullptr && reading != nullptr && fresh >= 0);
        dos::fwrite("new contents, half", 1, 18, over);
        dos::_write(fresh, "half a file", 11);
        EXPECT_EQ(dos::fgetc(reading), 'p');
        host::layer::request_interrupt();
        ::testing::internal::CaptureStderr();
        try {
            next();
        } catch (const host::exit_request& e) {
            err_ = ::testing::internal::GetCapturedStderr();
            return e.code;
        }
        err_ = ::testing::internal::GetCapturedStderr();
        return -1;
    }
    void expect_nothing_replaced()
    {
        EXPECT_EQ(err_, "qninst: installation interrupted\n");
        EXPECT_EQ(support::read_file(folder_ + "/OLD.TXT"), "old contents");
        EXPECT_EQ(support::list_dir(folder_), (std::vector<std::string>{"OLD.TXT", "PACKED"}))
            << "no new file, no temporary one";
    }

    std::string folder_, err_;
};

// An extraction reads and writes streams byte by byte, drawing nothing.
TEST_F(Interruption, StreamOperationEndsTheRunAndAbandonsTheWrites)
{
    EXPECT_EQ(interrupt_before([] { dos::fputc('x', dos::fopen("C:\\PACKED", "rb")); }), 1);
    expect_nothing_replaced();
}

// A copy draws its progress bar between chunks.
TEST_F(Interruption, DrawingEndsTheRunAndAbandonsTheWrites)
{
    EXPECT_EQ(interrupt_before([] { gfx::bar(10, 10, 20, 20); }), 1);
    expect_nothing_replaced();
}

}  // namespace
