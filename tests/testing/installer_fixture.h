// A machine with A: and C: mounted on scratch folders and A:\ current, and
// the ways the installer's tests run it: the whole entry in-process on an
// input script, a screen opened for direct calls of one screen, or the
// qninst binary headless.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "install/exit_installer.h"
#include "install/extraction_pass.h"
#include "install/location_dialog.h"
#include "install/start.h"
#include "mouse/mouse.h"
#include "platform/dos.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "shared/config_record.h"
#include "testing/program_load.h"
#include "testing/screen_fixture.h"
#include "testing/test_support.h"

constexpr int black = 0, blue = 1, red = 4, light_grey = 7, dark_grey = 8, white = 15;

class installer_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        power_on();
    }

    // Everything back to program load, with fresh drives.
    void power_on()
    {
        support::reset_program();
        a_dir = support::make_temp_dir("install-a");
        c_dir = support::make_temp_dir("install-c");
        mount('A', a_dir);
        mount('C', c_dir);
        start_at("A:\\");
        console.clear();
    }

    void mount(char letter, const std::string& dir, long long free_bytes = -1)
    {
        std::string error;
        ASSERT_TRUE(host::mount(letter, dir, free_bytes, &error)) << error;
    }

    void start_at(const std::string& dos_path)
    {
        std::string error;
        ASSERT_TRUE(host::set_start(dos_path, &error)) << error;
    }

    void script(const std::string& text)
    {
        std::string error;
        ASSERT_TRUE(host::queue_script(text, &error)) << error;
    }

    // Runs the entry until it exits; the exit code, with the standard output
    // in console. A run whose script is used up ends with 3.
    int run_installer(const std::string& text)
    {
        script(text);
        int code = -1;
        try {
            installer_main();
        } catch (const host::exit_request& request) {
            code = request.code;
        }
        console = host::take_console();
        return code;
    }

    // Runs a call that ends in exit_installer; its exit code (-1 when it
    // returned instead).
    template <typename call>
    int exit_code_of(call&& body)
    {
        try {
            body();
        } catch (const host::exit_request& request) {
            console = host::take_console();
            return request.code;
        }
        console = host::take_console();
        return -1;
    }

    // The screen as the start-up leaves it, for direct calls of one screen.
    void open_screen()
    {
        start_drive = static_cast<std::int16_t>(dos::getdisk());
        dos::getcurdir(start_drive + 1, start_directory);
        int driver = gfx::EGA;
        int mode = gfx::EGAHI;
        gfx::initgraph(&driver, &mode, "");
        mouse_buttons = mouse_detect();
        set_default_colours();
    }

    // A screenshot's path in a folder of its own.
    static std::string shot_path(const std::string& name)
    {
        return support::make_temp_dir("shots") + "/" + name + ".png";
    }

    // The record a stage called directly fills or reads.
    install_choices choices{};
    std::string a_dir, c_dir, console;
};

// A message box's text as the box shows it in a screenshot.
inline bool box_says(const screen_image& shot, const std::string& text)
{
    int n = static_cast<int>(text.size());
    // Everything between the inner outlines on the text's rows.
    int x = 317 - 4 * n;
    return shows_text(shot, x, 147, text, black, light_grey) &&
           colour_span(shot, black, 194, 147, x - 1, 154).first == -1 &&
           colour_span(shot, black, x + 8 * n, 147, 436, 154).first == -1;
}

// The qninst binary, headless, with the given options after --headless.
inline support::run_result run_qninst(const std::vector<std::string>& options)
{
    std::vector<std::string> args = {QNINST_BINARY, "--headless"};
    args.insert(args.end(), options.begin(), options.end());
    return support::run_program(args);
}
