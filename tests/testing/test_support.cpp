/*
 * Wraps the system calls the tests need: scratch folders, whole-file reads and writes, and child
 * programs run with their input and output on pipes. Each scratch folder is entered in one
 * process-wide list under a lock, and the list's destructor removes the folders when the process
 * ends. run_program forks, feeds and drains the child in one poll loop, then collects its exit
 * status.
 */
#include "testing/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/host.h"

namespace fs = std::filesystem;

namespace {

// The install records of the programs the tests run go beside the tests,
// never into the state folder of whoever runs them.
const bool state_folder_set = [] {
    // Runs during static initialisation, so child programs started by a test inherit the setting.
    // The final 1 replaces a value already in the environment.
    return ::setenv("XDG_STATE_HOME", (fs::path(TEST_BINARY_DIR) / "state").c_str(), 1) == 0;
}();

}  // namespace

namespace support {

namespace {

// The scratch folders this process made, removed as it ends (by the process
// that made them, not by a child that inherited the list), so that runs do
// not pile up images and trees in the build folder. QNINST_KEEP_SCRATCH=1
// keeps them for a look after a failure.
struct scratch_folders {
    std::mutex lock;
    std::vector<fs::path> made;
    pid_t owner = ::getpid();
    ~scratch_folders()
    {
        const char* keep = std::getenv("QNINST_KEEP_SCRATCH");
        // Only the first character counts: "1" or "yes" keeps the folders, while unset, empty or
        // "0" lets them go.
        if (::getpid() != owner || (keep != nullptr && *keep != '\0' && *keep != '0')) {
            return;
        }
        for (const fs::path& dir : made) {
            std::error_code ec;
            // A test may leave a folder without write permission behind.
            fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(dir, ec);
        }
    }
};

scratch_folders& scratch()
{
    // Built on first use, so owner is the process that made the first folder; destroyed at normal
    // exit, which _exit skips.
    static scratch_folders folders;
    return folders;
}

}  // namespace

std::string make_temp_dir(const std::string& tag)
{
    static std::atomic<int> counter{0};
    fs::path base = fs::path(TEST_BINARY_DIR) / "scratch";
    fs::create_directories(base);
    for (;;) {
        // For example "shots-4711-0" for tag shots in process 4711. The pid keeps test programs
        // running side by side apart, the atomic counter keeps threads apart.
        fs::path dir = base / (tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::error_code ec;
        if (fs::create_directory(dir, ec)) {
            scratch_folders& folders = scratch();
            const std::lock_guard<std::mutex> hold(folders.lock);
            folders.made.push_back(dir);
            return dir.string();
        }
        // create_directory returns false without an error when the folder already exists, perhaps
        // left by an earlier process with the same pid; the loop then tries the next number. Only
        // a real error throws.
        if (ec) {
            throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
        }
    }
}

void write_file(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    // An empty file sets the fail bit on text here, which does no harm: str() still returns an
    // empty string.
    text << in.rdbuf();
    return text.str();
}

bool file_exists(const std::string& path)
{
    return fs::exists(path);
}

std::vector<std::string> list_dir(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order, so without the sort a comparison with a fixed list
    // could fail.
    std::sort(names.begin(), names.end());
    return names;
}

long ended_pid()
{
    const pid_t child = ::fork();
    // _exit skips the destructors and buffered output the child inherited from the test process.
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<long>(child);
}

run_result run_program(const std::vector<std::string>& args, const std::string& stdin_text, const std::string& cwd)
{
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        // The copies on 0, 1 and 2 stay open. If the child kept the write end of in_pipe, its own
        // standard input would never reach end of file.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            ::close(fd);
        }
        // Exit code 127 stands for a folder that cannot be entered as well as for a failed execv.
        // A relative args[0] is looked up after this change of folder.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
            ::_exit(127);
        }
        std::vector<char*> argv;
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // A child may end without reading its input. The write then fails with EPIPE instead of
    // killing the test process; the setting stays in force after the call.
    std::signal(SIGPIPE, SIG_IGN);

    run_result result{0, "", ""};
    std::size_t written = 0;
    int in_fd = in_pipe[1];
    // Closing at once gives the child end of file instead of a wait for input.
    if (stdin_text.empty()) {
        ::close(in_fd);
        in_fd = -1;
    }
    bool out_open = true, err_open = true;
    // Both outputs are watched together, so a child that fills one pipe is not stuck while the
    // parent waits on the other. Input not yet sent does not keep the loop going.
    while (out_open || err_open) {
        std::vector<pollfd> fds;
        if (out_open) {
            fds.push_back({out_pipe[0], POLLIN, 0});
        }
        if (err_open) {
            fds.push_back({err_pipe[0], POLLIN, 0});
        }
        if (in_fd >= 0) {
            fds.push_back({in_fd, POLLOUT, 0});
        }
        // After an interrupted poll every revents is still 0, so the loop below skips all entries
        // and poll is called again.
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
            break;
        }
        for (const auto& p : fds) {
            // A hang-up also sets revents, and the read below then returns 0 and marks that output
            // closed.
            if (p.revents == 0) {
                continue;
            }
            if (p.fd == in_fd) {
                ssize_t n = ::write(in_fd, stdin_text.data() + written, stdin_text.size() - written);
                if (n > 0) {
                    written += static_cast<std::size_t>(n);
                }
                // Closing after the last byte lets the child see end of file; -1 drops the pipe
                // from the next poll.
                if (n < 0 || written == stdin_text.size()) {
                    ::close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            char chunk[4096];
            ssize_t n = ::read(p.fd, chunk, sizeof chunk);
            if (n <= 0) {
                if (p.fd == out_pipe[0]) {
                    out_open = false;
                } else {
                    err_open = false;
                }
            } else if (p.fd == out_pipe[0]) {
                result.out.append(chunk, static_cast<std::size_t>(n));
            } else {
                result.err.append(chunk, static_cast<std::size_t>(n));
            }
        }
    }
    if (in_fd >= 0) {
        ::close(in_fd);
    }
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with 3 gives 3; death by signal 11 gives 139.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

void reset_machine()
{
    host::reset();
    host::set_exit_throws(true);
    host::capture_console(true);
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // "a\nb\n" gives two lines, with no empty one after the last line end; an empty text gives
    // none.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace support
