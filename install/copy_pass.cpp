// The copy pass: the eleven distribution files from the source into the
// target directory, a line per file, and the File and Total bars.
#include "install/copy_pass.h"

#include <cstdint>
#include <cstdio>

#include "install/copy_file.h"
#include "install/dos_path.h"
#include "install/install_log.h"
#include "install/location_dialog.h"
#include "install/progress_bar.h"
#include "install/screen_text.h"
#include "install/start.h"
#include "mouse/mouse.h"
#include "platform/dos.h"
#include "platform/gfx.h"
#include "shared/buffers.h"
#include "ui/bevel.h"
#include "ui/message_box.h"

std::int32_t install_total_bytes;
std::int32_t install_bytes_done;

namespace {

// The bytes of the file being copied that its last progress showed.
std::int32_t row_bytes_done;

// The total size of the eleven files as distributed.
constexpr std::int32_t distribution_bytes = 230426;

constexpr std::int16_t tray_left = 80;
constexpr std::int16_t tray_top = 240;
constexpr std::int16_t tray_right = 560;
constexpr std::int16_t tray_bottom = 284;
constexpr std::int16_t bar_colour = 1;
constexpr std::int16_t bar_clear_colour = 7;

// The right edge of a bar that shows done of total. The product is taken
// in 64 bits, so files of any size draw true bars; the edge never leaves
// the frame.
std::int16_t bar_edge(std::int32_t done, std::int32_t total)
{
    std::int64_t columns = static_cast<std::int64_t>(bar_span) * done / total;
    if (columns < 0) {
        columns = 0;
    }
    if (columns > bar_span) {
        columns = bar_span;
    }
    return static_cast<std::int16_t>(bar_left + columns);
}

void draw_copy_screen()
{
    clear_work_area();
    draw_bevel(tray_left, tray_top, tray_right, tray_bottom, 0);
    draw_bar_frame(file_bar);
    draw_bar_frame(total_bar);
    draw_bar_label(file_bar);
    draw_bar_label(total_bar);
    show_pointer_if_mouse();
}

// "Installing ", the destination, " ... "; returns where the outcome goes.
std::int16_t draw_row_start(std::int16_t y, const char* destination)
{
    hide_pointer_if_mouse();
    std::int16_t outcome_x = progress_row(y, "Installing ", destination);
    fill_bar(file_bar, bar_right, bar_clear_colour);
    show_pointer_if_mouse();
    return outcome_x;
}

void draw_row_outcome(std::int16_t x, std::int16_t y, bool done)
{
    hide_pointer_if_mouse();
    progress_outcome(x, y, done);
    show_pointer_if_mouse();
}

// One row: 0 when the file was copied, 1 after the user was told it was not.
std::int16_t copy_row(int row, const install_choices* choices)
{
    const char* name = install_table[row];
    std::int16_t y = progress_row_y(row);
    char destination[install_path_size + 16];
    join_dos_path(edit_buffer, sizeof edit_buffer, choices->source_path, name);
    join_dos_path(destination, sizeof destination, choices->target_path, name);

    std::int16_t outcome_x = draw_row_start(y, destination);
    row_bytes_done = 0;
    const std::int16_t copied = copy_file(edit_buffer, destination, copy_buffer, copy_buffer_size, draw_copy_progress);
    log_copy("copy", edit_buffer, destination, copied);
    if (copied != copy_ok) {
        draw_row_outcome(outcome_x, y, false);
        std::snprintf(message_text, sizeof message_text, "Unable to copy [%s]", name);
        message_box(message_text);
        return 1;
    }
    install_bytes_done = advanced_count(install_bytes_done, row_bytes_done);
    draw_row_outcome(outcome_x, y, true);
    if (row == install_table_rows - 1) {
        // The last file fills the Total bar whatever the counters say.
        hide_pointer_if_mouse();
        fill_bar(total_bar, bar_right, bar_colour);
        show_pointer_if_mouse();
    }
    dos::sleep(1);
    return 0;
}

}  // namespace

void draw_copy_progress(std::int32_t done, std::int32_t total)
{
    row_bytes_done = done;
    hide_pointer_if_mouse();
    if (total == 0) {
        total = 1;
    }
    if (install_total_bytes == 0) {
        install_total_bytes = 1;
    }
    fill_bar(file_bar, bar_edge(done, total), bar_colour);
    fill_bar(total_bar, bar_edge(advanced_count(install_bytes_done, done), install_total_bytes), bar_colour);
    show_pointer_if_mouse();
}

std::int16_t run_copy_pass(const install_choices* choices)
{
    install_total_bytes = distribution_bytes;
    install_bytes_done = 0;
    draw_copy_screen();
    for (int row = 0; row < install_table_rows; ++row) {
        if (copy_row(row, choices) != 0) {
            return 1;
        }
    }
    return 0;
}
