// Console output, screenshots and the way the process ends.
#include <cstring>
#include <string>
#include <vector>

#include "platform/answers.h"
#include "platform/dos.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/host/display/display.h"
#include "platform/host/machine/console.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

// Checks what a run leaves behind: captured printf text, PNG pictures of the framebuffer, the exit
// code, and the 80 x 25 text screen shown at the end. The picture tests all draw the same sixteen
// colour bars and hand the PNG to expect_screen, which compares it with the live framebuffer.
// dos::exit comes back to a test as a thrown host::exit_request, which is how code after the end
// of a run can still look at the machine. The TextScreen tests have no fixture and reset the
// machine themselves.
class Console : public ::testing::Test {
protected:
    void SetUp() override
    {
        support::reset_machine();
    }
};

// Red, green and blue for each colour number. Colour 6 breaks the pattern of the dark colours: its
// green is halved to 0x55, which makes it brown instead of dark yellow.
const std::uint8_t ega[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Sixteen bars of 40 columns fill the 640 exactly; colour 15 covers 600 to 639. The last pixel is
// then set to 9, so a picture that is flipped or loses its corner no longer matches.
void draw_every_colour()
{
    int driver = gfx::EGA, mode = gfx::EGAHI;
    gfx::initgraph(&driver, &mode, "");
    for (int c = 0; c < 16; ++c) {
        gfx::setfillstyle(gfx::SOLID_FILL, c);
        gfx::bar(c * 40, 0, c * 40 + 39, 349);
    }
    gfx::putpixel(639, 349, 9);
}

// The comparison is with the framebuffer as it stands now, so nothing may be drawn between taking
// the shot and calling this.
void expect_screen(const std::string& path)
{
    std::vector<std::uint8_t> pixels, palette;
    std::string error;
    ASSERT_TRUE(host::read_png(path, &pixels, &error, &palette)) << error;
    ASSERT_EQ(palette.size(), 16u * 3);
    for (int c = 0; c < 16; ++c) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(palette[c * 3 + k], ega[c][k]) << "colour " << c;
        }
    }
    EXPECT_EQ(0, std::memcmp(pixels.data(), host::framebuffer(), pixels.size()));
}

TEST_F(Console, PrintfIsCaptured)
{
    // The count returned is that of the formatted text, line end included: 27 characters and the
    // '\n' make 28.
    EXPECT_EQ(dos::printf("To use %s, type '%s'.\n", "Quintrel", "QN"), 28);
    // Clearing the screen does not drop captured text: both prints come back below. Taking the
    // text is what empties the capture.
    dos::clrscr();
    dos::printf("%d", 42);
    EXPECT_EQ(host::take_console(), "To use Quintrel, type 'QN'.\n42");
    EXPECT_EQ(host::take_console(), "");
}

TEST_F(Console, PngKeepsIndicesAndTheEgaPalette)
{
    draw_every_colour();
    std::string path = support::make_temp_dir("png") + "/screen.png";
    std::string error;
    ASSERT_TRUE(host::write_png(path, &error)) << error;
    expect_screen(path);
    EXPECT_FALSE(host::write_png("/nonexistent-dir/x.png", &error));
    EXPECT_FALSE(error.empty());
    std::vector<std::uint8_t> pixels;
    support::write_file(path, "not a picture");
    EXPECT_FALSE(host::read_png(path, &pixels, &error));
}

TEST_F(Console, ExitWritesTheShotAfterClosegraph)
{
    std::string path = support::make_temp_dir("shot") + "/end.png";
    host::set_exit_shot(path);
    draw_every_colour();
    // Graphics mode is closed before the exit, yet the shot must still show the last picture
    // drawn.
    gfx::closegraph();
    try {
        dos::exit(7);
        ADD_FAILURE() << "exit returned";
    } catch (const host::exit_request& e) {
        EXPECT_EQ(e.code, 7);
    }
    expect_screen(path);
}

TEST_F(Console, ScriptShotIsTakenAtItsTime)
{
    std::string dir = support::make_temp_dir("script-shot");
    std::string error;
    ASSERT_TRUE(host::queue_script("wait 100\nshot " + dir + "/at100.png\n", &error)) << error;
    // Drawing takes no machine time, so only the delays count towards the script's wait: at 99 ms
    // there is no file, at 100 ms there is.
    draw_every_colour();
    dos::delay(99);
    EXPECT_FALSE(support::file_exists(dir + "/at100.png"));
    dos::delay(1);
    expect_screen(dir + "/at100.png");
}

TEST_F(Console, HeadlessAdapterAlwaysRegisters)
{
    EXPECT_GE(gfx::registerfarbgidriver(gfx::egavga_driver), 0);
}

}  // namespace

namespace {

// A row of cells has no terminating zero, so the length is passed along with the pointer.
std::string text_row(int row)
{
    std::uint8_t cells[host::layer::text_rows][host::layer::text_columns];
    host::layer::text_screen(cells);
    return std::string(reinterpret_cast<const char*>(cells[row]), host::layer::text_columns);
}

// The text screen a window shows at the end holds what printf wrote since
// the last clrscr, wrapped at 80 columns and scrolled at 25 rows.
TEST(TextScreen, HoldsThePrintedLinesWrappedAndScrolled)
{
    support::reset_machine();
    std::uint8_t cells[host::layer::text_rows][host::layer::text_columns];
    EXPECT_FALSE(host::layer::text_screen(cells)) << "nothing printed yet";
    dos::printf("gone\n");
    dos::clrscr();
    // The two line ends leave row 1 blank. The 85 letters start on row 2, fill its 80 columns and
    // put the other 5 on row 3.
    dos::printf("To use %s.\n\n%s", "Quintrel", std::string(85, 'x').c_str());
    EXPECT_TRUE(host::layer::text_screen(cells));
    EXPECT_EQ(text_row(0), "To use Quintrel." + std::string(64, ' '));
    EXPECT_EQ(text_row(1), std::string(80, ' '));
    EXPECT_EQ(text_row(2), std::string(80, 'x'));
    EXPECT_EQ(text_row(3), std::string(5, 'x') + std::string(75, ' '));
    for (int i = 0; i < 22; ++i) {
        dos::printf("\nline %d", i);
    }
    EXPECT_EQ(text_row(0), std::string(80, ' ')) << "the first row scrolled away";
    EXPECT_EQ(text_row(24).substr(0, 8), "line 21 ");
    host::take_console();
}

void no_step() {}
void one_poll()
{
    dos::kbhit();
}
void one_wait()
{
    dos::delay(1);
}

// A run that fails right after a message box shows the box's text below
// the printed lines, on the text screen alone. A box the program went on
// from (a poll or a wait since), or a run that succeeds, leaves the screen
// as printed.
TEST(TextScreen, ShowsTheMessageOfTheBoxThatEndedAFailedRun)
{
    struct ending_case {
        const char* name;
        void (*after_box)();
        int code;
        bool shown;
    };
    // The first two cases differ only in the exit code, the last two only in what follows the box.
    // Together they show that the message needs both a failing code and nothing in between.
    const ending_case cases[] = {
        {"failure at the box", no_step, 1, true},
        {"success at the box", no_step, 0, false},
        {"failure after a poll", one_poll, 1, false},
        {"failure after a wait", one_wait, 1, false},
    };
    const std::string message = "Unable to create CONFIG.QN";
    for (const ending_case& c : cases) {
        support::reset_machine();
        dos::printf("To use Quintrel.\n\nIncomplete");
        answers::inform(message.c_str());
        c.after_box();
        int code = -1;
        try {
            dos::exit(c.code);
        } catch (const host::exit_request& request) {
            code = request.code;
        }
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(host::take_console(), "To use Quintrel.\n\nIncomplete") << c.name;
        EXPECT_EQ(text_row(2), "Incomplete" + std::string(70, ' ')) << c.name;
        // The printed text ends on row 2 without a line end, so the message starts a row of its
        // own. Its 26 characters are followed by 54 blanks.
        EXPECT_EQ(text_row(3), c.shown ? message + std::string(80 - message.size(), ' ') : std::string(80, ' '))
            << c.name;
        EXPECT_EQ(text_row(4), std::string(80, ' ')) << c.name;
    }
}

}  // namespace
