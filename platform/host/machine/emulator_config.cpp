// --emulator-config: as the run ends, the lines a DOS emulator's
// configuration needs to start what was installed. DOSBox boots into a
// shell of its own and never runs the AUTOEXEC.BAT of a drive it mounts, so
// without them "QN" starts nothing there: its [autoexec] section mounts the
// folders as the drives the installer used and calls the boot drive's
// AUTOEXEC.BAT (which, once the installer edited it, puts the target on the
// PATH and runs QN.BAT).
#include "platform/host/machine/emulator_config.h"

#include <cstdio>
#include <string>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/machine/answers.h"
#include "platform/host/machine/install_record.h"

namespace host::internal {

namespace {

std::string emulator;  // "" = no lines wanted

// A path in a DOSBox command line, in double quotes (a folder may hold
// blanks); DOSBox takes the quoted text as it stands.
std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// The host folder of a drive mounted from a folder, "" for an image drive
// or one not mounted.
std::string drive_folder(char letter)
{
    std::string folder = host_path(std::string(1, letter) + ":\\");
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// Whether a PATH line of the batch file names the directory (as the
// installer writes it: upper case, between semicolons or at an end).
bool path_line_names(const std::string& batch, const std::string& directory)
{
    dos::FILE* file = dos::fopen(batch.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    bool found = false;
    char line[4096];
    while (!found && dos::fgets(line, sizeof line, file) != nullptr) {
        std::string text = line;
        for (char& c : text) {
            c = static_cast<char>(dos::toupper(static_cast<unsigned char>(c)));
        }
        const std::size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos || text.compare(start, 4, "PATH") != 0) {
            continue;
        }
        for (std::size_t at = text.find(directory, start); at != std::string::npos && !found;
             at = text.find(directory, at + 1)) {
            const char before = text[at - 1];
            const std::size_t end = at + directory.size();
            const char after = end < text.size() ? text[end] : ';';
            found = (before == ';' || before == '=' || before == ' ') &&
                    (after == ';' || after == '\r' || after == '\n' || after == ' ');
        }
    }
    dos::fclose(file);
    return found;
}

}  // namespace

void want_emulator_config(const std::string& name)
{
    emulator = name;
}

void end_emulator_config()
{
    if (emulator.empty()) {
        return;
    }
    const std::string target = noted_answer("target");
    const std::string batch = target + (!target.empty() && target.back() == '\\' ? "" : "\\") + "QN.BAT";
    const std::string target_folder = target.empty() ? "" : drive_folder(target[0]);
    if (target_folder.empty() || !install_record::dos_file_opens(batch)) {
        std::fprintf(stderr,
                     "qninst: --emulator-config %s: nothing was installed into a folder, so there is nothing "
                     "for %s to start\n",
                     emulator.c_str(), emulator.c_str());
        return;
    }
    const char target_drive = target[0];
    const std::string boot = noted_answer("boot-drive");
    const char boot_drive = boot.empty() ? 'C' : boot[0];
    const std::string boot_folder = drive_folder(boot_drive);
    const std::string autoexec = std::string(1, boot_drive) + ":\\AUTOEXEC.BAT";
    const bool boots = !boot_folder.empty() && install_record::dos_file_opens(autoexec);

    std::string lines =
        "# The lines DOSBox needs to start Quintrel: add them to the [autoexec]\n"
        "# section of its configuration (dosbox -printconf names the file).\n"
        "[autoexec]\n";
    const auto mount_line = [&](char letter, const std::string& folder) {
        lines += "mount " + std::string(1, static_cast<char>(letter - 'A' + 'a')) + " " + quoted(folder) + "\n";
    };
    mount_line(target_drive, target_folder);
    if (boot_drive != target_drive && !boot_folder.empty()) {
        mount_line(boot_drive, boot_folder);
    }
    // As DOS boots: the boot drive current, its AUTOEXEC.BAT run.
    lines += std::string(1, boot_folder.empty() ? target_drive : boot_drive) + ":\n";
    if (boots) {
        lines += "call " + autoexec + "\n";
    }
    if (!boots || !path_line_names(autoexec, target)) {
        // Nothing puts the target on the PATH at start: the lines do, so
        // that QN finds Quintrel.
        lines += "set PATH=%PATH%;" + target + "\n";
    }
    std::fflush(stdout);
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace host::internal
