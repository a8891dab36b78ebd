// --record: the keys, pointer moves and button presses and releases that
// reach the machine, written as a script of the program's own times, so
// that a headless run of it replays the same run. Written as the run ends,
// beside the file first and then in its place.
#include "platform/host/input/input_record.h"

#include <cstdio>
#include <string>

#include "build_info.h"
#include "platform/host.h"
#include "platform/host/input/script.h"
#include "platform/host/input/time_model.h"
#include "platform/host/machine/host_file_replace.h"

namespace host {

namespace {

bool recording = false;
std::string record_path;
std::string script;
std::uint64_t written_until = 0;     // the time the script has reached
int device_x = -1, device_y = -1;    // the device's position
int written_x = -1, written_y = -1;  // the last position the script gave
int buttons = 0;

void add_line(const std::string& line)
{
    const std::uint64_t now = layer::clock_now();
    if (now > written_until) {
        script += "wait " + std::to_string(now - written_until) + "\n";
        written_until = now;
    }
    script += line + "\n";
}

void write_move()
{
    if (device_x < 0 || (device_x == written_x && device_y == written_y)) {
        return;
    }
    add_line("move " + std::to_string(device_x) + " " + std::to_string(device_y));
    written_x = device_x;
    written_y = device_y;
}

const char* button_name(int bit)
{
    return bit == 1 ? "left" : bit == 2 ? "right" : "middle";
}

}  // namespace

bool record_input(const std::string& path, std::string* error)
{
    std::string target;
    if (!internal::output_target(path, &target, error)) {
        return false;
    }
    recording = true;
    record_path = path;
    script = "# qninst " QNINST_VERSION " recording: replay with qninst --headless --script FILE\n";
    written_until = layer::clock_now();
    device_x = device_y = written_x = written_y = -1;
    buttons = 0;
    return true;
}

namespace internal {

void reset_record()
{
    recording = false;
    record_path.clear();
    script.clear();
}

bool end_record()
{
    if (!recording) {
        return true;
    }
    recording = false;
    std::string error;
    if (!internal::replace_host_file(record_path, script, &error)) {
        std::fprintf(stderr, "qninst: --record %s: cannot write the file: %s\n", record_path.c_str(), error.c_str());
        return false;
    }
    return true;
}

}  // namespace internal

namespace layer {

void record_key(int code)
{
    if (recording) {
        add_line("key " + key_text(code));
    }
}

void record_move(int x, int y)
{
    device_x = x;
    device_y = y;
}

void record_buttons(int old_state, int new_state)
{
    if (!recording) {
        return;
    }
    write_move();
    for (int bit = 1; bit <= 4; bit <<= 1) {
        if ((old_state & bit) != (new_state & bit)) {
            add_line(std::string(new_state & bit ? "down " : "up ") + button_name(bit));
        }
    }
    buttons = new_state;
}

void record_pass()
{
    if (recording && buttons != 0) {
        write_move();
    }
}

}  // namespace layer
}  // namespace host
