// Keeps swapping names inside a drive folder between what the installer
// expects there and symbolic links that lead out of it, as fast as the
// file system allows, until it is killed:
//   swap_names C_FOLDER OUTSIDE_FOLDER
// (OUTSIDE_FOLDER beside C_FOLDER: one of the links is relative.)
// C_FOLDER/QN/QNE.EXE and C_FOLDER/QN/QN.BAT alternate between a plain file
// and a link to OUTSIDE_FOLDER/program and OUTSIDE_FOLDER/batch,
// C_FOLDER/AUTOEXEC.BAT between a plain file and a link to
// OUTSIDE_FOLDER/autoexec, and C_FOLDER/QN between a folder and a link to
// OUTSIDE_FOLDER/folder. Every change is one rename, so the installer sees
// either form, never a missing name (except C_FOLDER/QN for a moment).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

bool is_link(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

void swap_file(const std::string& name, const std::string& target)
{
    const std::string next = name + ".swap";
    ::unlink(next.c_str());
    if (is_link(name)) {
        const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
        if (fd < 0) {
            return;
        }
        static const char inside[] = "inside\r\n";
        [[maybe_unused]] const ssize_t n = ::write(fd, inside, sizeof inside - 1);
        ::close(fd);
    } else if (::symlink(target.c_str(), next.c_str()) != 0) {
        return;
    }
    ::rename(next.c_str(), name.c_str());
}

void swap_folder(const std::string& name, const std::string& target)
{
    const std::string aside = name + ".aside";
    if (is_link(name)) {
        ::unlink(name.c_str());
        ::rename(aside.c_str(), name.c_str());
    } else if (::rename(name.c_str(), aside.c_str()) == 0) {
        if (::symlink(target.c_str(), name.c_str()) != 0) {
            ::rename(aside.c_str(), name.c_str());
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: swap_names C_FOLDER OUTSIDE_FOLDER\n");
        return 2;
    }
    const std::string c = argv[1];
    const std::string outside = argv[2];
    const std::string outside_name = outside.substr(outside.find_last_of('/') + 1);
    for (unsigned long turn = 0;; ++turn) {
        // Through a linked QN folder the swapper itself would write outside.
        if (!is_link(c + "/QN")) {
            swap_file(c + "/QN/QNE.EXE", outside + "/program");
            swap_file(c + "/QN/QN.BAT", "../../" + outside_name + "/batch");
        }
        swap_file(c + "/AUTOEXEC.BAT", outside + "/autoexec");
        // The folder is a link for one turn in 64: most of the time the
        // installer finds its folder and reaches the files inside it.
        if (turn % 64 == 0 || is_link(c + "/QN")) {
            swap_folder(c + "/QN", outside + "/folder");
        }
    }
}
