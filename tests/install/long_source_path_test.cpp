// A start directory as deep as DOS allows (63 characters) is drawn inside
// the dialog's frame, and the open field shows nothing of it to its right;
// the buffer keeps the whole path.
#include <cstring>

#include "testing/installer_fixture.h"

namespace {

constexpr const char* deep = "ABCDEFGH\\IJKLMNOP\\QRSTUVWX\\YZABCDEF\\GHIJKLMN\\OPQRSTUV\\WXYZ1234";

class long_source_path : public installer_test {
protected:
    void SetUp() override
    {
        installer_test::SetUp();
        std::string folder = a_dir;
        for (const char* part = deep; *part != '\0';) {
            const char* end = std::strchr(part, '\\');
            const std::size_t n = end == nullptr ? std::strlen(part) : static_cast<std::size_t>(end - part);
            folder += "/" + std::string(part, n);
            ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
            part += n + (end == nullptr ? 0 : 1);
        }
        start_at(std::string("A:\\") + deep);
    }
};

// Only light grey on the source line from x to the frame's inside edge.
bool plain_from(const screen_image& image, int x)
{
    for (int y = 140; y <= 148; ++y) {
        for (int column = x; column < 606; ++column) {
            if (image.at(column, y) != light_grey) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(long_source_path, shows_its_tail_after_dots_inside_the_frame)
{
    open_screen();
    const std::string line_shot = shot_path("line"), field_shot = shot_path("field");
    script("wait 300\nshot " + line_shot + "\nkey s\nwait 350\nshot " + field_shot + "\n");
    EXPECT_EQ(exit_code_of([this] { location_dialog(&choices); }), 3);
    EXPECT_EQ(std::string(choices.source_path), std::string("A:\\") + deep) << "the buffer keeps the whole path";
    const screen_image line = read_shot(line_shot), field = read_shot(field_shot);
    const std::string full = std::string("A:\\") + deep;
    EXPECT_TRUE(shows_text(line, 322, 140, "..." + full.substr(full.size() - 31), blue, light_grey));
    EXPECT_TRUE(plain_from(line, 322 + 34 * 8));
    // The open field: its 30 cells, and nothing of the path after them.
    EXPECT_EQ(field.at(560, 144), blue) << "the field is open";
    EXPECT_TRUE(plain_from(field, 322 + 30 * 8 + 1));
}

}  // namespace
