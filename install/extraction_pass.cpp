// The extraction pass: every packed file of the install_table unpacked in
// the target directory, a line per file and the Total bar.
#include "install/extraction_pass.h"

#include <cstdint>

#include "install/copy_file.h"
#include "install/dos_path.h"
#include "install/install_log.h"
#include "install/location_dialog.h"
#include "install/progress_bar.h"
#include "install/screen_text.h"
#include "install/start.h"
#include "mouse/mouse.h"
#include "platform/dos.h"
#include "ui/bevel.h"
#include "unpack/member_name.h"
#include "unpack/packed_file.h"

std::int16_t extraction_failed[install_table_rows];
char failed_member_name[install_table_rows][member_name_size];

namespace {

constexpr int first_packed_row = 2;
constexpr std::int16_t tray_left = 80;
constexpr std::int16_t tray_top = 255;
constexpr std::int16_t tray_right = 560;
constexpr std::int16_t tray_bottom = 285;
// Rows 2 to 9 end the bar at 97 + 44 x row; the last row fills it.
constexpr std::int16_t bar_base = 97;
constexpr std::int16_t bar_step = 44;
constexpr std::int16_t bar_colour = 1;

void draw_extraction_screen()
{
    clear_work_area();
    draw_bevel(tray_left, tray_top, tray_right, tray_bottom, 0);
    draw_bar_frame(total_bar);
    draw_bar_label(total_bar);
}

// The member a failed row was to give, when its stored name is one DOS
// could hold; empty otherwise.
void record_failure(int row, int result, const packed_file_report& report)
{
    extraction_failed[row] = static_cast<std::int16_t>(result);
    failed_member_name[row][0] = 0;
    if (report.has_member && is_bare_dos_name(report.member_name)) {
        copy_text(failed_member_name[row], member_name_size, report.member_name);
    }
}

void extract_row(int row, const char* target_path)
{
    std::int16_t y = progress_row_y(row - first_packed_row);
    // The packed file is opened, and its member created, in the target
    // directory, made current anew for every file.
    enter_target_directory(target_path);
    char name[member_name_size];
    copy_text(name, sizeof name, install_table[row]);

    hide_pointer_if_mouse();
    std::int16_t outcome_x = progress_row(y, "Extracting ", name);
    show_pointer_if_mouse();

    // A packed file whose member could not be extracted is kept, and its
    // row says so; the way out names it.
    packed_file_report report;
    const int result = extract_packed_file_report(name, &report);
    bool extracted = result == 0;
    int deleted = 0;
    if (extracted) {
        deleted = dos::unlink(name) == 0;
    } else {
        record_failure(row, result, report);
    }
    char packed_path[install_path_size + member_name_size];
    join_dos_path(packed_path, sizeof packed_path, target_path, name);
    log_extraction(packed_path, report, result, deleted);

    hide_pointer_if_mouse();
    progress_outcome(outcome_x, y, extracted);
    fill_bar(total_bar, extraction_bar_right(row), bar_colour);
    show_pointer_if_mouse();
}

}  // namespace

std::int16_t extraction_bar_right(int row)
{
    return row == install_table_rows - 1 ? bar_right : static_cast<std::int16_t>(bar_base + bar_step * row);
}

void run_extraction_pass(const install_choices* choices)
{
    for (int row = 0; row < install_table_rows; ++row) {
        extraction_failed[row] = 0;
        failed_member_name[row][0] = 0;
    }
    draw_extraction_screen();
    for (int row = first_packed_row; row < install_table_rows; ++row) {
        extract_row(row, choices->target_path);
    }
}
