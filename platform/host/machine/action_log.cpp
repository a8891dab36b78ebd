// The install log behind action_log.h: lines gathered in one buffer and
// written out, each with the program's time, to the file --log named (added
// to its end) or to standard error.
#include "platform/host/machine/action_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "build_info.h"
#include "platform/action_log.h"
#include "platform/host.h"
#include "platform/host/dos/overlay_drive.h"
#include "platform/host/input/interruption.h"
#include "platform/host/machine/install_record.h"

namespace host {

namespace {

int log_fd = -1;
bool log_is_stderr = false;
std::string log_path;  // as given, for the message
// A line could not be written: said once, no line after it is tried (the
// log would have a gap), and the run ends with code 1.
bool log_failed = false;
std::string line;
bool line_open = false;
std::vector<std::pair<std::string, std::string>> closing_fields;

// The exit code's meaning, for the last line. An interruption ends with
// the code of a failure, but it is no failure of the installation.
const char* result_of(int code)
{
    if (code == 1 && layer::interrupt_requested()) {
        return "interrupted";
    }
    switch (code) {
    case 0:
        return "done";
    case 1:
        return "failed";
    case 2:
        return "refused";
    case 3:
        return "no-input";
    default:
        return "ended";
    }
}

void append_value(const char* value)
{
    if (value == nullptr) {
        value = "";
    }
    bool quote = *value == '\0';
    for (const char* c = value; *c != '\0'; ++c) {
        quote = quote || *c == ' ' || *c == '"' || *c == '=' || *c == '\t';
    }
    if (quote) {
        line += '"';
    }
    for (const char* c = value; *c != '\0'; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u == '"') {
            line += "\"\"";
        } else if (u < 0x20 || u == 0x7F) {
            line += '?';  // a control character
        } else {
            line += *c;
        }
    }
    if (quote) {
        line += '"';
    }
}

void write_all(const std::string& text)
{
    std::size_t done = 0;
    while (!log_failed && done < text.size()) {
        const ssize_t n = ::write(log_fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The run goes on; only its exit code says that the log is
            // incomplete.
            const char* reason = n < 0 ? std::strerror(errno) : "nothing written";
            log_failed = true;
            if (!log_is_stderr) {
                std::fprintf(stderr, "qninst: --log %s: cannot write the log: %s\n", log_path.c_str(), reason);
            }
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

bool open_log(const std::string& path, std::string* error)
{
    internal::close_log();
    log_path = path;
    if (path == "-") {
        log_fd = STDERR_FILENO;
        log_is_stderr = true;
    } else {
        // Never waits for a reader of a named pipe; lines go to the end, so
        // a log kept from an earlier run stays.
        log_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0644);
        if (log_fd < 0) {
            *error = std::strerror(errno);
            return false;
        }
        const int flags = ::fcntl(log_fd, F_GETFL);
        if (flags >= 0) {
            ::fcntl(log_fd, F_SETFL, flags & ~O_NONBLOCK);
        }
    }
    action_log::begin("start");
    action_log::text("version", QNINST_VERSION);
    action_log::end();
    return true;
}

namespace internal {

void close_log()
{
    if (log_fd >= 0 && !log_is_stderr) {
        ::close(log_fd);
    }
    log_fd = -1;
    log_is_stderr = false;
    log_failed = false;
    line.clear();
    line_open = false;
    closing_fields.clear();
}

bool end_log(int code)
{
    if (log_fd < 0) {
        return true;
    }
    action_log::begin("exit");
    action_log::text("result", result_of(code));
    action_log::number("code", code);
    for (const auto& [key, value] : closing_fields) {
        action_log::text(key.c_str(), value.c_str());
    }
    action_log::end();
    const bool written = !log_failed;
    close_log();
    return written;
}

}  // namespace internal
}  // namespace host

namespace action_log {

int enabled()
{
    return host::log_fd >= 0 || host::install_record::gathering() ? 1 : 0;
}

// Every report reaches the install record as well, logged or not.
void begin(const char* stage)
{
    if (host::line_open) {
        end();
    }
    host::install_record::begin(stage);
    if (host::log_fd < 0) {
        return;
    }
    const std::uint64_t ms = host::now_ms();
    char time[32];
    std::snprintf(time, sizeof time, "t=%llu.%03u", static_cast<unsigned long long>(ms / 1000),
                  static_cast<unsigned>(ms % 1000));
    host::line = time;
    host::line_open = true;
    text("stage", stage);
    if (host::dos_state::overlay_active()) {
        text("dry-run", "yes");
    }
}

void text(const char* key, const char* value)
{
    host::install_record::field(key, value);
    if (!host::line_open) {
        return;
    }
    host::line += ' ';
    host::line += key;
    host::line += '=';
    host::append_value(value);
}

void number(const char* key, long long value)
{
    text(key, std::to_string(value).c_str());
}

void hex16(const char* key, unsigned value)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", value & 0xFFFFu);
    text(key, digits);
}

void end()
{
    host::install_record::end();
    if (!host::line_open) {
        return;
    }
    host::line += '\n';
    host::line_open = false;
    host::write_all(host::line);
}

void closing(const char* key, const char* value)
{
    if (host::log_fd < 0) {
        return;
    }
    for (auto& [k, v] : host::closing_fields) {
        if (k == key) {
            v = value != nullptr ? value : "";
            return;
        }
    }
    host::closing_fields.emplace_back(key, value != nullptr ? value : "");
}

}  // namespace action_log
