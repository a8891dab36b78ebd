// The user guide's pictures against the program: every screenshot kept in
// docs/screens is made again by the script that made it, from the program
// just built, and both must show the same pixels in the same palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host.h"
#include "testing/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string screens_dir = std::string(TEST_SOURCE_DIR) + "/../docs/screens";
const std::string make_screenshots = std::string(TEST_SOURCE_DIR) + "/../tools/docs/make_screenshots.sh";
constexpr char update_hint[] =
    "if the program's screens changed on purpose, run tools/docs/make_screenshots.sh BUILD_DIR to write "
    "docs/screens anew and commit the pictures";

// Pictures of real windows, made by tools/docs/make_window_screenshots.sh
// on a virtual X display; not made again here.
const std::vector<std::string> window_pictures = {"rows_scale1.png", "rows_scale2.png"};

// Bare file names, without the directory, so the lists of two directories can be compared with
// each other. Both lists pass the same filter; without it the window pictures, kept but not made
// again, would make them differ.
std::vector<std::string> png_names(const std::string& dir)
{
    std::vector<std::string> names;
    for (const std::string& name : support::list_dir(dir)) {
        if (fs::path(name).extension() == ".png" &&
            std::find(window_pictures.begin(), window_pictures.end(), name) == window_pictures.end()) {
            names.push_back(name);
        }
    }
    return names;
}

struct picture {
    std::vector<std::uint8_t> pixels, palette;
};

// EXPECT, since gtest's ASSERT macros need a function returning void. A failed read therefore
// marks the test failed, yet the caller still gets a picture and goes on comparing.
picture read_picture(const std::string& path)
{
    picture p;
    std::string error;
    EXPECT_TRUE(host::read_png(path, &p.pixels, &error, &p.palette)) << path << ": " << error;
    return p;
}

TEST(guide_screenshots, are_what_the_program_draws)
{
    const std::string made = support::make_temp_dir("screens");
    // The script gets the folder of the qninst binary under test as its build directory, and the
    // temporary folder to write to, so docs/screens stays untouched.
    const std::string build = fs::path(QNINST_BINARY).parent_path().string();
    const support::run_result run = support::run_program({"/bin/bash", make_screenshots, build, made});
    ASSERT_EQ(run.code, 0) << run.err;

    const std::vector<std::string> kept = png_names(screens_dir);
    // Two empty lists would be equal and the loop would then pass without comparing a picture.
    ASSERT_FALSE(kept.empty()) << screens_dir;
    ASSERT_EQ(kept, png_names(made)) << "the screenshots kept are not the ones the script makes; " << update_hint;
    for (const std::string& name : kept) {
        const picture old_shot = read_picture(screens_dir + "/" + name);
        const picture new_shot = read_picture(made + "/" + name);
        // The loop below indexes both pictures by the old one's size, so a shorter new one would
        // be read past its end.
        ASSERT_EQ(old_shot.pixels.size(), new_shot.pixels.size()) << name;
        int differing = 0, first = -1;
        for (std::size_t i = 0; i < old_shot.pixels.size(); ++i) {
            if (old_shot.pixels[i] != new_shot.pixels[i]) {
                if (first < 0) {
                    first = static_cast<int>(i);
                }
                ++differing;
            }
        }
        // The offset becomes column and row on lines of 640 pixels: first = 1290 gives (10, 2).
        // With no difference first stays -1, but then the message isn't printed.
        EXPECT_EQ(differing, 0) << "docs/screens/" << name << ": the program now draws " << differing
                                << " pixels otherwise, the first at (" << first % 640 << ", " << first / 640 << "); "
                                << update_hint;
        EXPECT_EQ(old_shot.palette, new_shot.palette) << "docs/screens/" << name << ": palette; " << update_hint;
    }
}

}  // namespace
