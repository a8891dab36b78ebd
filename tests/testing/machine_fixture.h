// The installer's machine as the late stages find it: EGA graphics with the
// mouse found, the default colours, drive C: (and D:) on scratch folders,
// the choices' target_path C:\QN, and helpers to run a stage under an input
// script.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "install/exit_installer.h"
#include "install/location_dialog.h"
#include "platform/host.h"
#include "shared/config_record.h"
#include "testing/dos_text.h"
#include "testing/screen_fixture.h"
#include "testing/test_support.h"

class machine_test : public screen_test {
protected:
    void SetUp() override
    {
        prepare(true);
    }

    // The machine from power-on, with or without a mouse.
    void prepare(bool with_mouse)
    {
        start(with_mouse);
        set_target("C:\\QN");
        c_dir = support::make_temp_dir("c");
        mount('C', c_dir);
        ASSERT_TRUE(host::set_start("C:\\", &error)) << error;
    }

    void mount(char letter, const std::string& dir, long long free_bytes = -1)
    {
        ASSERT_TRUE(host::mount(letter, dir, free_bytes, &error)) << error;
    }
    // A new scratch folder mounted as a drive that takes only free_bytes more.
    std::string mount_full(char letter, long long free_bytes)
    {
        const std::string dir = support::make_temp_dir("full");
        mount(letter, dir, free_bytes);
        return dir;
    }

    void set_target(const char* path)
    {
        std::snprintf(choices.target_path, sizeof choices.target_path, "%s", path);
    }

    // The state the way out finds after the copy pass: files installed
    // into the choices' target.
    void mark_installed()
    {
        std::snprintf(installed_target, sizeof installed_target, "%s", choices.target_path);
        files_installed = 1;
    }

    // Runs a stage that must return normally; an exit (the input ran out
    // while the stage still waited) fails the test.
    template <typename Stage>
    void run(Stage stage)
    {
        try {
            stage();
        } catch (const host::exit_request& request) {
            FAIL() << "the stage ended the program with code " << request.code;
        }
    }

    std::string in_c(const std::string& name) const
    {
        return c_dir + "/" + name;
    }

    install_choices choices{};
    std::string c_dir;
    std::string error;
};

// Whether any pixel of the 8 x 8 character cell at (x, y) has the colour.
inline bool cell_has(const screen_image& image, int x, int y, int colour)
{
    for (int dy = 0; dy < 8; ++dy) {
        for (int dx = 0; dx < 8; ++dx) {
            if (image.at(x + dx, y + dy) == colour) {
                return true;
            }
        }
    }
    return false;
}
inline bool cell_has(int x, int y, int colour)
{
    return cell_has(current_screen(), x, y, colour);
}
