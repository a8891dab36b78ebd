// The keyboard, time and console services of dos.h, and the way the
// process ends.
#include "platform/host/machine/console.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/answers.h"
#include "platform/dos.h"
#include "platform/gfx.h"
#include "platform/host.h"
#include "platform/host/display/display.h"
#include "platform/host/dos/dos_reset.h"
#include "platform/host/dos/overlay_drive.h"
#include "platform/host/dos/text_format.h"
#include "platform/host/input/input_queue.h"
#include "platform/host/input/input_record.h"
#include "platform/host/input/interruption.h"
#include "platform/host/input/time_model.h"
#include "platform/host/machine/action_log.h"
#include "platform/host/machine/answers.h"
#include "platform/host/machine/emulator_config.h"
#include "platform/host/machine/install_record.h"
#include "platform/host/screen/font_cp437.h"
#include "platform/host/screen/framebuffer.h"
#include "platform/host/screen/png_file.h"

namespace host {

namespace {

bool exit_throws = false;
bool capturing = false;
std::string captured;
std::string shot_path;
std::string last_words;
bool output_failed = false;

// The last message box's text, and the polls and waits made by the time it
// closed: a box the program went on from (more polls, more waits) did not
// end the run.
std::string box_message;
std::uint64_t box_closed_at;
int end_code = -1;
std::string end_message;
// What a dry run's plan says would act ("run" by default), and where its
// steps come from (the overlays' own account when nullptr).
const char* plan_doer = "run";
std::string (*own_plan)(std::string* diffs) = nullptr;

// The text screen: what printf wrote, from the top left or the last clrscr.
struct text_record {
    std::uint8_t cells[layer::text_rows][layer::text_columns];
    int row, column;
    bool written;
};
text_record lines;

void clear_text()
{
    std::memset(lines.cells, ' ', sizeof lines.cells);
    lines.row = lines.column = 0;
    lines.written = false;
}

void new_line()
{
    lines.column = 0;
    if (++lines.row < layer::text_rows) {
        return;
    }
    std::memmove(lines.cells[0], lines.cells[1], sizeof lines.cells - sizeof lines.cells[0]);
    std::memset(lines.cells[layer::text_rows - 1], ' ', sizeof lines.cells[0]);
    lines.row = layer::text_rows - 1;
}

void put_text(const std::string& bytes)
{
    for (const char c : bytes) {
        if (c == '\n') {
            new_line();
        } else if (c == '\r') {
            lines.column = 0;
        } else {
            if (lines.column == layer::text_columns) {
                new_line();
            }
            lines.cells[lines.row][lines.column++] = static_cast<std::uint8_t>(c);
            lines.written = true;
        }
    }
}

// The message box the run ended at, with a failure: nothing was polled or
// waited for since it closed.
bool ended_at_box(int code)
{
    return code != 0 && !box_message.empty() && layer::polls_made() + layer::waits_made() == box_closed_at;
}

// A run that ends with a failure at a message box: the box's text goes
// below the printed lines, as the last thing the user was told.
void add_closing_message(int code)
{
    if (!ended_at_box(code)) {
        return;
    }
    if (lines.column != 0) {
        new_line();
    }
    put_text(box_message + "\n");
}

}  // namespace

void set_exit_throws(bool throws)
{
    exit_throws = throws;
}

void capture_console(bool on)
{
    capturing = on;
}

std::string take_console()
{
    std::string text;
    text.swap(captured);
    return text;
}

std::vector<std::string> closing_text_rows()
{
    std::vector<std::string> rows;
    for (const auto& cells : lines.cells) {
        std::string row(reinterpret_cast<const char*>(cells), layer::text_columns);
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    return rows;
}

void set_exit_shot(const std::string& path)
{
    shot_path = path;
}

namespace layer {

void forget_last_words()
{
    end_code = -1;
    end_message.clear();
    output_failed = false;
    last_words.clear();
    plan_doer = "run";
    own_plan = nullptr;
    box_message.clear();
    clear_text();
}

bool text_screen(std::uint8_t cells[text_rows][text_columns])
{
    std::memcpy(cells, lines.cells, sizeof lines.cells);
    return lines.written;
}

void draw_text_screen(const std::uint8_t cells[text_rows][text_columns])
{
    constexpr int cell_height = 14;
    static_assert(text_rows * cell_height == gfx::screen_height && text_columns * 8 == gfx::screen_width);
    for (int y = 0; y < gfx::screen_height; ++y) {
        for (int x = 0; x < gfx::screen_width; ++x) {
            const std::uint8_t bits = font_8x14[cells[y / cell_height][x / 8]][y % cell_height];
            screen[y][x] = (bits & (0x80 >> (x % 8))) ? 7 : 0;
        }
    }
    screen_changed = true;
}

void use_plan(const char* doer, std::string (*steps)(std::string* diffs))
{
    plan_doer = steps != nullptr ? doer : "run";
    own_plan = steps;
}

void write_plan(int code)
{
    std::string diffs;
    const std::string steps = own_plan != nullptr ? own_plan(&diffs) : dos_state::overlay_plan(&diffs);
    const std::string text = std::string("Dry run: nothing on the drives was changed. The ") + plan_doer + " would:\n" +
                             steps + "exit with code " + std::to_string(code) + "\n" + diffs;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void say_at_end(const std::string& line)
{
    if (last_words.find(line) == std::string::npos) {
        last_words += line;
    }
}

void note_message(const char* text)
{
    box_message = text;
    box_closed_at = polls_made() + waits_made();
}

void note_failed_output()
{
    output_failed = true;
}

// A dry run's end: what the run would have changed, on standard output
// after the closing lines, and the code it would have ended with; 2 when
// the overlay could not keep what the run wrote.
int print_plan(int code)
{
    std::fflush(stdout);
    if (dos_state::overlay_overflowed()) {
        const std::string line =
            "qninst: --dry-run: what the run wrote could not be kept beyond the memory the dry "
            "run holds (" +
            dos_state::overlay_overflow_reason() + "); no plan\n";
        std::fputs(line.c_str(), stderr);
        return 2;
    }
    write_plan(code);
    return code;
}

void end_run(int code)
{
    const int run_code = code;
    note_ending();
    end_message = ended_at_box(code) ? box_message : "";
    internal::close_all_files();
    // Each output is tried whatever became of the others; the log's last
    // line then gives the code the run ends with.
    bool written = internal::end_answers();
    written = internal::end_record() && written;
    written = (shot_path.empty() || save_screenshot(shot_path, "--shot")) && written;
    internal::end_emulator_config();
    written = install_record::finish(code) && written;
    if (code == 0 && (!written || output_failed)) {
        code = 1;
    }
    if (!internal::end_log(code) && code == 0) {
        code = 1;
    }
    if (dos_state::overlay_active()) {
        code = print_plan(code);
    }
    end_code = code;
    // In a window, the closing lines are where the user looks (with the
    // message that ended a failed run); an
    // interrupted run just ends, and so does an answered one, which nobody
    // attends to close the text screen.
    add_closing_message(run_code);
    std::uint8_t cells[text_rows][text_columns];
    if (adapter_open() && !graphics.active && !interrupt_requested() && answers::given() == 0 && text_screen(cells)) {
        std::fflush(stdout);
        adapter().show_text(cells);
    }
    close_adapter();
    std::fflush(stdout);
    if (!last_words.empty()) {
        std::fputs(last_words.c_str(), stderr);
        last_words.clear();
    }
    if (exit_throws) {
        throw exit_request{code};
    }
    std::exit(code);
}

}  // namespace layer

namespace internal {

int ended_with()
{
    return end_code;
}

std::string ending_message()
{
    return end_message;
}

}  // namespace internal
}  // namespace host

namespace dos {

void explain(const char* text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "qninst: %s\n", text);
}

int kbhit()
{
    host::layer::poll(host::layer::wait_kind::key);
    return host::layer::key_waiting() ? 1 : 0;
}

int getch()
{
    while (!host::layer::key_waiting()) {
        host::layer::poll(host::layer::wait_kind::key);
    }
    return host::layer::take_key_byte();
}

void delay(unsigned milliseconds)
{
    host::layer::wait_ms(milliseconds);
}

void sleep(unsigned seconds)
{
    host::layer::wait_ms(static_cast<std::uint64_t>(seconds) * 1000);
}

void clrscr()
{
    host::clear_text();
    if (!host::capturing && ::isatty(STDOUT_FILENO)) {
        std::fputs("\x1b[2J\x1b[H", stdout);
        std::fflush(stdout);
    }
}

int printf(const char* format, ...)
{
    std::string text;
    va_list args;
    va_start(args, format);
    const int length = host::layer::format_text(&text, format, args);
    va_end(args);
    if (length < 0) {
        return length;
    }
    host::put_text(text);
    if (host::capturing) {
        host::captured += text;
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return length;
}

void exit(int code)
{
    host::layer::end_run(code);
}

}  // namespace dos
