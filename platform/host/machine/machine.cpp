// The emulated machine as a whole: power-on state, and the command line
// that sets drives, display and input up before the installer starts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "build_info.h"
#include "platform/action_log.h"
#include "platform/answers.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/dos/checkpoint.h"
#include "platform/host/dos/dos_reset.h"
#include "platform/host/dos/overlay_drive.h"
#include "platform/host/input/input_queue.h"
#include "platform/host/input/input_record.h"
#include "platform/host/input/interruption.h"
#include "platform/host/input/mouse_driver.h"
#include "platform/host/input/time_model.h"
#include "platform/host/machine/action_log.h"
#include "platform/host/machine/answers.h"
#include "platform/host/machine/console.h"
#include "platform/host/machine/emulator_config.h"
#include "platform/host/machine/first_run.h"
#include "platform/host/machine/host_file_replace.h"
#include "platform/host/machine/install_record.h"
#include "platform/host/machine/uninstall.h"
#include "platform/host/screen/framebuffer.h"

namespace host {

void reset()
{
    internal::reset_dos();
    internal::reset_answers();
    internal::close_log();
    internal::reset_record();
    install_record::reset();
    internal::want_emulator_config("");
    use_adapter(adapter::headless);
    set_window_options(0, true);
    layer::reset_input();
    layer::reset_waiting();
    // The DOS file services reach the display during long work only
    // through this.
    layer::work_server = layer::serve_during_work;
    layer::reset_mouse(true);
    layer::reset_screen();
    set_exit_shot("");
    set_exit_throws(false);
    capture_console(false);
    take_console();
    layer::forget_last_words();
}

int pixel(int x, int y)
{
    return layer::on_screen(x, y) ? layer::screen[y][x] : -1;
}

const std::uint8_t* framebuffer()
{
    return &layer::screen[0][0];
}

namespace {

constexpr const char* version_text = "qninst " QNINST_VERSION "\n";

constexpr const char* help_text =
    "Usage: qninst [OPTION]...\n"
    "Runs the Quintrel 3.01 installer on an emulated DOS machine with an EGA\n"
    "screen. The options set the machine up; the installer takes no arguments.\n"
    "\n"
    "Drives:\n"
    "  --mount L=DIR[,free=KB]  mount folder DIR as drive L (A to Z); free= leaves\n"
    "                           only KB kilobytes free on it\n"
    "                           e.g. --mount C=/tmp/c,free=2048\n"
    "  --mount L=IMAGE[,partition=N][,rw][,free=KB]  mount the FAT12/16/32 disk\n"
    "                           image IMAGE as drive L, read only unless ,rw is\n"
    "                           given (then it is locked for the run and takes the\n"
    "                           install); partition= picks entry 1 to 4 of a hard\n"
    "                           disk's partition table (default: the first FAT\n"
    "                           partition)   e.g. --mount A=disk1.img\n"
    "                           e.g. --mount C=c.img,partition=2,rw\n"
    "                           A: is the current folder and C: the per-user folder\n"
    "                           $XDG_DATA_HOME/qninst/C (~/.local/share/qninst/C)\n"
    "                           unless mounted otherwise\n"
    "  --demo                   the bundled demo distribution as a read-only A:,\n"
    "                           and a fresh folder under the per-user folder as C:\n"
    "                           (or --mount C=DIR); headless, without --script or\n"
    "                           --keys, it installs by itself; at the end the\n"
    "                           folder it went to is printed\n"
    "                           e.g. --demo --headless\n"
    "  --start PATH             drive and folder current at start (default A:\\)\n"
    "                           e.g. --start A:\\DISK1\n"
    "  --dos-path LIST          the DOS PATH (default empty)\n"
    "                           e.g. --dos-path \"C:\\DOS;C:\\UTIL\"\n"
    "Display:\n"
    "  --headless               no window; time is virtual\n"
    "                           e.g. --headless --keys c\n"
    "  --scale N                window scale factor, 0 fits the desktop (default)\n"
    "                           e.g. --scale 2\n"
    "  --no-aspect              no 4:3 monitor shape: 640 x 350 per scale step\n"
    "                           e.g. --scale 1 --no-aspect\n"
    "                           The window may be resized (the picture keeps its\n"
    "                           shape, between black bars); Alt+Enter or F11\n"
    "                           switches full screen.\n"
    "  --shot FILE.png          screenshot of the screen as the program ends\n"
    "                           e.g. --shot end.png\n"
    "Input:\n"
    "  --no-mouse               no pointing device\n"
    "                           e.g. --no-mouse\n"
    "  --script FILE            scripted input (a regular file of at most 1 MiB),\n"
    "                           one command a line:\n"
    "                             key TEXT       characters, and {Enter} {Esc}\n"
    "                                            {Bksp} {Tab} {Home} {End} {Left}\n"
    "                                            {Right} {Up} {Down} {PgUp} {PgDn}\n"
    "                                            {Ins} {Del} {F1} ... {F12}, {#N}: byte N\n"
    "                             move X Y       down [left|right|middle]   up [...]\n"
    "                             click X Y [MS] press, hold MS ms (150), release\n"
    "                             wait MS        shot FILE.png      # comment\n"
    "                           e.g. --headless --script install.txt\n"
    "  --keys TEXT              keys alone, as in a key line\n"
    "                           e.g. --headless --keys \"i{Enter}\"\n"
    "                           Scripts are meant for --headless, where they run on\n"
    "                           virtual time; in a window they replay in real time.\n"
    "                           A headless run whose input is used up ends after 60\n"
    "                           virtual seconds of waiting.\n"
    "Answers (an unattended run: no screen waits for input):\n"
    "  --target PATH            the Target of the location dialog, as if typed\n"
    "                           and Ok pressed   e.g. --target 'C:\\QUINTREL'\n"
    "  --source PATH            the Source, the same way   e.g. --source A:\\\n"
    "  --autoexec yes|no        the answer to the AUTOEXEC.BAT offer (needed\n"
    "                           whenever answers are given)   e.g. --autoexec no\n"
    "  --boot-drive L           the boot drive for the AUTOEXEC.BAT edit\n"
    "                           (default C)   e.g. --boot-drive D\n"
    "  --answers FILE           answers from FILE, one \"name value\" line each;\n"
    "                           the options above stand over it\n"
    "                           e.g. --answers qn.answers\n"
    "  --save-answers FILE      the answers given in this run, written to FILE as\n"
    "                           it ends   e.g. --save-answers qn.answers\n"
    "  --log FILE               one line per action, added to the end of FILE\n"
    "                           (- for standard error)   e.g. --log install.log\n"
    "  --record FILE            the keys, pointer moves, presses and releases of\n"
    "                           this run, written to FILE as a script that\n"
    "                           --headless --script FILE replays\n"
    "                           e.g. --record trouble.script\n"
    "                           A refused answer, or a missing one, ends the run\n"
    "                           with exit code 2 and the screen's text.\n"
    "                           --save-answers, --record and --shot replace only\n"
    "                           a plain file (a link to one is written through),\n"
    "                           whole; any other path is refused at the start.\n"
    "Checks and records:\n"
    "  --check-source           check the distribution before anything is written:\n"
    "                           the eleven files on the source, every packed\n"
    "                           member decoded and verified, room on the target's\n"
    "                           drive; one line per problem. Alone (or with\n"
    "                           --source and --target) it only checks; before an\n"
    "                           answered installation (--autoexec given) it stops\n"
    "                           the run when it finds a problem\n"
    "                           e.g. --check-source --mount A=/media/floppy\n"
    "  --dry-run                run the installation (any mode) with every change\n"
    "                           to the drives kept in memory: nothing on a drive\n"
    "                           changes; at the end, the plan (folders made, files\n"
    "                           created, replaced and deleted, the AUTOEXEC.BAT\n"
    "                           change as a unified diff) and the exit code the\n"
    "                           real run would have; no install record. With\n"
    "                           --uninstall: what it would remove, keep and\n"
    "                           restore, and the folders it would remove\n"
    "                           e.g. --dry-run --mount C=/tmp/c --autoexec yes\n"
    "  --installed              list the installations recorded under\n"
    "                           $XDG_STATE_HOME/qninst (~/.local/state/qninst):\n"
    "                           target, drive, date, state\n"
    "  --uninstall              take back the installation into --target\n"
    "                           (default C:\\QN) on the drives mounted, from its\n"
    "                           record: files changed since are kept and named.\n"
    "                           In a window (or headless with --keys or\n"
    "                           --script) a screen lists what it will do first:\n"
    "                           Ok does it, Cancel changes nothing\n"
    "                           e.g. --uninstall --mount C=/tmp/c --target 'C:\\QN'\n"
    "  --from-log FILE          with --uninstall, when there is no record: the\n"
    "                           install log FILE of the installation as its\n"
    "                           record; sizes are checked, and files it cannot\n"
    "                           verify are kept and named\n"
    "                           e.g. --uninstall --from-log install.log\n"
    "After the run:\n"
    "  --emulator-config dosbox after an installation into a folder, the lines\n"
    "                           of DOSBox's [autoexec] section that mount its\n"
    "                           drives and run its AUTOEXEC.BAT (DOSBox does not)\n"
    "                           e.g. --emulator-config dosbox\n"
    "  --help                   this text\n"
    "  --version                the version\n"
    "\n"
    "Exit codes: the installer's own (0 done or cancelled, 1 failed, incomplete\n"
    "or interrupted; also 1 when an output file could not be written), 2 a bad\n"
    "option, script line or output path, 3 a headless run that waited for input\n"
    "in vain.\n";

struct mount_option {
    std::string text;  // as given, for messages
    char letter;
    std::string dir;
    long long free_bytes;
    int partition;  // of an image
    bool writable;  // an image mounted with ,rw
};

struct options {
    std::vector<mount_option> mounts;
    std::string start = "A:\\";
    std::string dos_path;
    bool headless = false;
    std::string script_file;
    std::optional<std::string> keys;
    std::string shot;
    bool mouse = true;
    int scale = 0;
    bool aspect = true;
    bool demo = false;
    std::vector<std::pair<std::string, std::string>> answers;  // question, value
    std::string answers_file;
    std::string save_answers;
    std::string log;              // "" = no log
    std::string record;           // "" = no recording
    std::string emulator_config;  // "" = none printed
    bool check_source = false;
    bool installed = false;
    bool uninstall = false;
    bool dry_run = false;
    std::string from_log;  // "" = the install record
    bool help = false;
    bool version = false;
};

// Text from the command line or a file as a message shows it: a control
// character is written as ?, as the log writes it, so that no escape
// sequence of an answers file reaches the terminal.
std::string printable(std::string text)
{
    for (char& c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            c = '?';
        }
    }
    return text;
}

bool refuse(const std::string& option, const std::string& reason)
{
    std::fprintf(stderr, "qninst: %s: %s\n", printable(option).c_str(), printable(reason).c_str());
    return false;
}

// --mount's value into *m; false with the reason.
bool parse_mount(const std::string& value, mount_option* m, std::string* error)
{
    m->text = "--mount " + value;
    if (value.size() < 2 || value[1] != '=') {
        *error = "expected L=DIR[,free=KB]";
        return false;
    }
    const char letter = static_cast<char>(dos::toupper(value[0]));
    if (letter < 'A' || letter > 'Z') {
        *error = "drive letter must be A to Z";
        return false;
    }
    m->letter = letter;
    m->dir = value.substr(2);
    m->free_bytes = -1;
    m->partition = 0;
    m->writable = false;
    // The settings after the path, in any order: ,rw ,partition=N ,free=KB.
    // A folder's name may hold a comma, so only known settings are taken
    // from its end.
    for (;;) {
        const std::size_t comma = m->dir.rfind(',');
        const std::string setting = comma == std::string::npos ? "" : m->dir.substr(comma + 1);
        if (setting == "rw") {
            m->writable = true;
        } else if (setting.rfind("partition=", 0) == 0) {
            const std::string number = setting.substr(10);
            if (number.size() != 1 || number[0] < '1' || number[0] > '4') {
                *error = "partition= must be 1 to 4";
                return false;
            }
            m->partition = number[0] - '0';
        } else if (setting.rfind("free=", 0) == 0) {
            const std::string kb = setting.substr(5);
            char* end = nullptr;
            const long long amount = std::strtoll(kb.c_str(), &end, 10);
            if (kb.empty() || *end != '\0' || amount < 0 || amount > (1LL << 40)) {
                *error = "free= must be a number of KB";
                return false;
            }
            m->free_bytes = amount * 1024;
        } else {
            break;
        }
        m->dir.erase(comma);
    }
    std::error_code ec;
    const bool image = std::filesystem::is_regular_file(m->dir, ec);
    if (m->dir.empty() || (!image && !std::filesystem::is_directory(m->dir, ec))) {
        *error = "no such folder or image";
        return false;
    }
    if (image && !m->writable && m->free_bytes >= 0) {
        *error = "free= is for folders and images mounted ,rw: this image is read only";
        return false;
    }
    if (!image && m->partition != 0) {
        *error = "partition= is for images";
        return false;
    }
    if (!image && m->writable) {
        *error = "rw is for images: a folder is always written";
        return false;
    }
    return true;
}

// The files the run writes as it ends are checked before anything runs:
// each must name a regular file, a link to one, or nothing yet, in a
// folder that takes a new file.
bool check_outputs(const options& o)
{
    const std::pair<const char*, const std::string*> outputs[] = {
        {"--save-answers", &o.save_answers},
        {"--record", &o.record},
        {"--shot", &o.shot},
    };
    for (const auto& [option, path] : outputs) {
        std::string target;
        std::string error;
        if (!path->empty() && !internal::output_target(*path, &target, &error)) {
            return refuse(std::string(option) + " " + *path, error);
        }
    }
    return true;
}

// A whole number from low to high into *result; false with the reason.
bool parse_number(const std::string& value, int low, int high, int* result, std::string* error)
{
    char* end = nullptr;
    long n = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || n < low || n > high) {
        *error = "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        return false;
    }
    *result = static_cast<int>(n);
    return true;
}

// What an option does with its value (a flag gets none); false when it
// refuses it, which it has said.
using option_action = bool (*)(const std::string& name, const std::string& value, options* o);

// How an option takes its value: from "--name=VALUE" or the next argument,
// not at all (a flag refuses "--name=VALUE"), or never, whatever follows.
enum class option_value { taken, output, none, ignored };

struct option_entry {
    const char* name;
    option_value value;
    option_action act;
};

// An option whose value is kept as given.
template <std::string options::*field>
bool keep(const std::string&, const std::string& value, options* o)
{
    o->*field = value;
    return true;
}

template <bool options::*field, bool setting>
bool set_flag(const std::string&, const std::string&, options* o)
{
    o->*field = setting;
    return true;
}

bool add_mount(const std::string& name, const std::string& value, options* o)
{
    mount_option m;
    std::string error;
    if (!parse_mount(value, &m, &error)) {
        return refuse(name + " " + value, error);
    }
    o->mounts.push_back(m);
    return true;
}

bool set_script(const std::string& name, const std::string& value, options* o)
{
    if (!o->script_file.empty()) {
        return refuse(name + " " + value, "only one --script is taken");
    }
    o->script_file = value;
    return true;
}

bool set_keys(const std::string& name, const std::string& value, options* o)
{
    if (o->keys) {
        return refuse(name + " " + value, "only one --keys is taken");
    }
    o->keys = value;
    return true;
}

bool add_answer(const std::string& name, const std::string& value, options* o)
{
    o->answers.emplace_back(name.substr(2), value);
    return true;
}

bool set_emulator_config(const std::string& name, const std::string& value, options* o)
{
    if (value != "dosbox") {
        return refuse(name + " " + value, "the configuration lines are for dosbox only");
    }
    o->emulator_config = value;
    return true;
}

bool set_scale(const std::string& name, const std::string& value, options* o)
{
    std::string error;
    return parse_number(value, 0, 16, &o->scale, &error) || refuse(name + " " + value, error);
}

constexpr option_entry option_table[] = {
    {"--start", option_value::taken, keep<&options::start>},
    {"--dos-path", option_value::taken, keep<&options::dos_path>},
    {"--answers", option_value::taken, keep<&options::answers_file>},
    {"--save-answers", option_value::output, keep<&options::save_answers>},
    {"--log", option_value::output, keep<&options::log>},
    {"--record", option_value::output, keep<&options::record>},
    {"--shot", option_value::output, keep<&options::shot>},
    {"--mount", option_value::taken, add_mount},
    {"--script", option_value::taken, set_script},
    {"--keys", option_value::taken, set_keys},
    {"--target", option_value::taken, add_answer},
    {"--source", option_value::taken, add_answer},
    {"--autoexec", option_value::taken, add_answer},
    {"--boot-drive", option_value::taken, add_answer},
    {"--emulator-config", option_value::taken, set_emulator_config},
    {"--scale", option_value::taken, set_scale},
    {"--headless", option_value::none, set_flag<&options::headless, true>},
    {"--no-mouse", option_value::none, set_flag<&options::mouse, false>},
    {"--no-aspect", option_value::none, set_flag<&options::aspect, false>},
    {"--demo", option_value::none, set_flag<&options::demo, true>},
    {"--check-source", option_value::none, set_flag<&options::check_source, true>},
    {"--installed", option_value::none, set_flag<&options::installed, true>},
    {"--uninstall", option_value::none, set_flag<&options::uninstall, true>},
    {"--dry-run", option_value::none, set_flag<&options::dry_run, true>},
    {"--from-log", option_value::taken, keep<&options::from_log>},
    {"--help", option_value::ignored, set_flag<&options::help, true>},
    {"--version", option_value::ignored, set_flag<&options::version, true>},
};

const option_entry* find_option(const std::string& name)
{
    for (const option_entry& entry : option_table) {
        if (name == entry.name) {
            return &entry;
        }
    }
    return nullptr;
}

bool parse_options(int argc, char** argv, options* o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string name = arg, value;
        bool has_value = false;
        const std::size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            has_value = true;
        }
        const option_entry* entry = find_option(name);
        if (entry == nullptr) {
            return refuse(arg, arg.rfind("-", 0) == 0 ? "unknown option (see --help)"
                                                      : "the installer takes no arguments (see --help)");
        }
        const bool takes = entry->value == option_value::taken || entry->value == option_value::output;
        if (takes && !has_value) {
            if (i + 1 >= argc) {
                return refuse(name, "value missing");
            }
            value = argv[++i];
        }
        if (entry->value == option_value::output && value.empty()) {
            return refuse(name, "not a file name");
        }
        if (entry->value == option_value::none && has_value) {
            return refuse(arg, "takes no value");
        }
        if (!entry->act(name, value, o)) {
            return false;
        }
    }
    return true;
}

// $XDG_DATA_HOME/qninst, or ~/.local/share/qninst.
std::filesystem::path data_folder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base = data != nullptr && *data != '\0'   ? std::filesystem::path(data)
                                 : home != nullptr && *home != '\0' ? std::filesystem::path(home) / ".local" / "share"
                                                                    : std::filesystem::current_path();
    return base / "qninst";
}

std::string default_c_folder()
{
    return (data_folder() / "C").string();
}

bool mounted_by_option(const options& o, char letter)
{
    for (const auto& m : o.mounts) {
        if (m.letter == letter) {
            return true;
        }
    }
    return false;
}

// The keys that install the demo when nobody is there to press them: Install,
// Ok in the dialog, Yes to the AUTOEXEC.BAT offer and C: as its boot drive.
constexpr const char* demo_keys = "i{Enter}y{Enter}";

// --demo: the demo's read-only copy as A:, a fresh folder as C: unless one is
// mounted, and the report of where it went as the process ends.
bool set_up_demo(options* o)
{
    std::string error;
    std::string demo;
    std::string copy;
    if (!first_run::find_demo(&demo, &error) || !first_run::read_only_copy(demo, &copy, &error)) {
        return refuse("--demo", error);
    }
    // No free space either, so that not even a new file in the folder (which
    // its missing write bit does not stop for root) gets any bytes.
    o->mounts.push_back({"--demo", 'A', copy, 0, 0, false});
    const bool fresh = !mounted_by_option(*o, 'C');
    std::string drive_c;
    for (const auto& m : o->mounts) {
        if (m.letter == 'C') {
            drive_c = m.dir;
        }
    }
    if (fresh) {
        if (!first_run::fresh_drive_c(data_folder().string(), &drive_c, &error)) {
            return refuse("--demo: drive C:", error);
        }
        o->mounts.push_back({"--demo: drive C: " + drive_c, 'C', drive_c, -1, 0, false});
    }
    if (o->headless && o->script_file.empty() && !o->keys && answers::given() == 0) {
        o->keys = demo_keys;
    }
    first_run::report_at_exit(std::filesystem::absolute(drive_c).string(), fresh);
    return true;
}

void for_every_drive(void (*act)(int drive))
{
    for (int drive = 0; drive < 26; ++drive) {
        act(drive);
    }
}

// The drives the options mount, A: and C: when they mount none, the DOS
// path and the start; overlays: each drive wrapped in an overlay (a dry run).
bool set_up_drives(const options& o, bool overlays)
{
    bool mounted[26] = {};
    std::string error;
    for (const auto& m : o.mounts) {
        if (!mount(m.letter, m.dir, m.free_bytes, &error, m.partition, m.writable)) {
            return refuse(m.text, error);
        }
        mounted[m.letter - 'A'] = true;
    }
    if (!mounted[0] && !mount('A', std::filesystem::current_path().string(), -1, &error)) {
        return refuse("drive A:", error);
    }
    if (!mounted[2]) {
        std::string folder = default_c_folder();
        if (!first_run::make_default_drive_c(folder, &error)) {
            return refuse("drive C: " + folder, error);
        }
        if (!mount('C', folder, -1, &error)) {
            return refuse("drive C: " + folder, error);
        }
    }
    if (overlays) {
        for_every_drive(dos_state::wrap_in_overlay);
    }
    set_dos_path(o.dos_path);
    if (!set_start(o.start, &error)) {
        return refuse("--start " + o.start, error);
    }
    return true;
}

// The largest script taken: far more than any run needs, and a bound on
// what a mistaken file name can make the machine read.
constexpr long long script_limit = 1 << 20;

// The text of a file the options name (a script, an answers file), read
// before anything runs; only a regular file of at most script_limit bytes
// (a pipe, a device or a folder is refused, and opening never waits for a
// writer). false with the reason.
bool read_option_file(const std::string& path, std::string* text, std::string* error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot read the file";
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        *error = "not a regular file";
        return false;
    }
    if (info.st_size > script_limit) {
        ::close(fd);
        *error = "larger than 1 MiB";
        return false;
    }
    // Read to the end, which may lie beyond the size seen if the file grows.
    text->clear();
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            *error = "cannot read the file";
            return false;
        }
        if (n == 0) {
            break;
        }
        text->append(chunk, static_cast<std::size_t>(n));
        if (static_cast<long long>(text->size()) > script_limit) {
            ::close(fd);
            *error = "larger than 1 MiB";
            return false;
        }
    }
    ::close(fd);
    return true;
}

// The answers of the command line, then those of the answers file; an
// answered run needs the AUTOEXEC.BAT offer's answer, so that it cannot
// stop there after the files went in.
bool set_answers(const options& o)
{
    std::string error;
    for (const auto& [question, value] : o.answers) {
        if (!set_answer(question, value, &error)) {
            return refuse("--" + question + " " + value, error);
        }
    }
    if (!o.answers_file.empty()) {
        const std::string option = "--answers " + o.answers_file;
        std::string text;
        if (!read_option_file(o.answers_file, &text, &error) || !read_answers(text, &error)) {
            return refuse(option, error);
        }
    }
    // A source check alone takes the source and the target and no more.
    if (answers::given() != 0 && !answer_set("autoexec") && !o.check_source) {
        return refuse("--autoexec", "an unattended run needs the answer to the AUTOEXEC.BAT offer (yes or no)");
    }
    set_save_answers(o.save_answers);
    return true;
}

bool queue_input(const options& o)
{
    std::string error;
    if (!o.script_file.empty()) {
        std::string text;
        if (!read_option_file(o.script_file, &text, &error) || !queue_script(text, &error)) {
            return refuse("--script " + o.script_file, error);
        }
    }
    if (o.keys && !queue_keys(*o.keys, &error)) {
        return refuse("--keys " + *o.keys, error);
    }
    return true;
}

// Set by the handlers from the moment they are in place; a request that
// came before the machine's reset is made again after it.
volatile std::sig_atomic_t signalled = 0;

void on_signal(int)
{
    signalled = 1;
    layer::request_interrupt();
}

// Ctrl-C and SIGTERM become the installer's own interruption, honoured at
// its next poll. Unblocked too: a parent that started qninst with them
// blocked must not make it uninterruptible, and one already waiting is
// delivered here.
void catch_signals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &both, nullptr);
}

int (*source_check)(const char* source, const char* target) = nullptr;

int (*uninstall_screen)(const char* target, const char* const* lines, int count) = nullptr;

// What an uninstall did, for its plan as a dry run ends.
std::vector<uninstall_step> uninstall_steps;

// The plan's steps: what the uninstall did; the diffs the overlays hold.
std::string uninstall_plan_of_run(std::string* diffs)
{
    dos_state::overlay_plan(diffs);
    return uninstall_plan(uninstall_steps);
}

// The uninstall screen, when the run has one: what the job is going to
// do, found by running it over overlays that are then dropped, and the
// user's answer. true for Ok; false for Cancel, which ends the run.
bool confirmed(const uninstall_job& job)
{
    std::vector<uninstall_step> steps;
    for_every_drive(dos_state::wrap_in_overlay);
    run_uninstall_job(job, &steps, true);
    internal::close_all_files();
    for_every_drive(dos_state::unwrap_overlay);
    const std::vector<std::string> lines = uninstall_screen_lines(steps);
    std::vector<const char*> texts;
    for (const std::string& line : lines) {
        texts.push_back(line.c_str());
    }
    if (uninstall_screen(job.target.c_str(), texts.data(), static_cast<int>(texts.size())) != 0) {
        return true;
    }
    action_log::begin("uninstall");
    action_log::text("action", "cancel");
    action_log::text("file", job.target.c_str());
    action_log::end();
    dos::printf("%s: uninstall cancelled, nothing was changed\n", job.target.c_str());
    return false;
}

// --uninstall: the drives, the log, the installation taken back. What the
// installer's screens take has no place here. With a screen (in a window,
// or headless with keys to read), the run ends as the installer's does,
// through dos::exit; without one it returns the code.
int run_uninstall(const options& o)
{
    // From a log, the log's own target unless one is given.
    std::string target = o.from_log.empty() ? "C:\\QN" : "";
    for (const auto& [question, value] : o.answers) {
        if (question != "target") {
            refuse("--uninstall", "takes --target, not --" + question);
            return 2;
        }
        target = value;
    }
    if (o.demo || o.check_source || !o.answers_file.empty() || !o.save_answers.empty() || !o.record.empty()) {
        refuse("--uninstall", "takes the drives, --target, --from-log, --dry-run, --log and the screen's options");
        return 2;
    }
    const bool scripted = !o.script_file.empty() || o.keys;
    bool screen = uninstall_screen != nullptr && (!o.headless || scripted);
    use_adapter(o.headless ? adapter::headless : adapter::window);
    set_window_options(o.scale, o.aspect);
    set_mouse_present(o.mouse);
    // The dry run's overlays go on once the screen has had its look.
    if (!check_outputs(o) || !queue_input(o) || !set_up_drives(o, false)) {
        return 2;
    }
    std::string error;
    if (!o.log.empty() && !open_log(o.log, &error)) {
        refuse("--log " + o.log, error);
        return 2;
    }
    uninstall_job job;
    int code = 0;
    if (!find_uninstall(target, o.from_log, &job, &code)) {
        internal::close_all_files();
        internal::end_log(code);
        return code;
    }
    // Without a display the uninstall goes on as a headless one does.
    if (screen && !o.headless && !layer::open_adapter(&error)) {
        screen = false;
        use_adapter(adapter::headless);
    }
    if (screen) {
        set_exit_shot(o.shot);
        if (!confirmed(job)) {
            dos::exit(0);
        }
    }
    if (o.dry_run) {
        for_every_drive(dos_state::wrap_in_overlay);
    }
    uninstall_steps.clear();
    code = run_uninstall_job(job, &uninstall_steps);
    if (screen) {
        layer::use_plan("uninstall", uninstall_plan_of_run);
        dos::exit(code);
    }
    internal::close_all_files();
    std::fflush(stdout);
    if (!internal::end_log(code) && code == 0) {
        code = 1;
    }
    if (o.dry_run) {
        layer::use_plan("uninstall", uninstall_plan_of_run);
        layer::write_plan(code);
    }
    return code;
}

// --check-source: the check alone, or before an answered installation,
// which then goes on only when the check found nothing.
bool check_first(int* code)
{
    if (source_check == nullptr) {
        refuse("--check-source", "this program has no distribution to check");
        *code = 2;
        return false;
    }
    *code = source_check(answers::take("source"), answers::take("target"));
    std::fflush(stdout);
    return *code == 0 && answer_set("autoexec");
}

}  // namespace

void set_source_check(int (*check)(const char* source, const char* target))
{
    source_check = check;
}

void set_uninstall_screen(int (*screen)(const char* target, const char* const* lines, int count))
{
    uninstall_screen = screen;
}

int run(int argc, char** argv, void (*entry)(), const char* const* distribution, int distribution_files)
{
    // First of all, so that a signal in the first moments also ends the
    // run as an interruption, never by the signal's default action.
    signalled = 0;
    catch_signals();
    reset();
    if (signalled) {
        layer::request_interrupt();
    }
    options o;
    if (!parse_options(argc, argv, &o)) {
        return 2;
    }
    if (o.help) {
        std::fputs(help_text, stdout);
        return 0;
    }
    if (o.version) {
        std::fputs(version_text, stdout);
        return 0;
    }
    if (o.installed) {
        return install_record::list_installed();
    }
    if (o.uninstall) {
        return run_uninstall(o);
    }
    if (!o.from_log.empty()) {
        refuse("--from-log", "goes with --uninstall");
        return 2;
    }
    if (!check_outputs(o)) {
        return 2;
    }
    use_adapter(o.headless ? adapter::headless : adapter::window);
    set_window_options(o.scale, o.aspect);
    set_mouse_present(o.mouse);
    if (o.demo && mounted_by_option(o, 'A')) {
        refuse("--demo", "drive A: is the demo; leave out --mount A=");
        return 2;
    }
    if (!set_answers(o)) {
        return 2;
    }
    if (o.demo && !set_up_demo(&o)) {
        return 1;
    }
    if (!queue_input(o) || !set_up_drives(o, o.dry_run)) {
        return 2;
    }
    int checked = 0;
    if (o.check_source && !check_first(&checked)) {
        return checked;
    }
    if (!o.demo && !mounted_by_option(o, 'A')) {
        first_run::hint_at_exit(std::filesystem::current_path().string(), distribution, distribution_files);
    }
    set_exit_shot(o.shot);
    internal::want_emulator_config(o.emulator_config);
    std::string error;
    if (!o.record.empty() && !record_input(o.record, &error)) {
        refuse("--record " + o.record, error);
        return 2;
    }
    if (!o.log.empty() && !open_log(o.log, &error)) {
        refuse("--log " + o.log, error);
        return 2;
    }
    // A dry run changes nothing, so there is nothing to record.
    if (!o.dry_run) {
        install_record::start();
    }
    entry();
    dos::exit(0);
}

}  // namespace host
