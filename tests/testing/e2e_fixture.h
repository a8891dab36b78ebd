// What the end-to-end runs compare against: whole folder trees read into
// memory, the demo distribution's files and the members its packed files
// hold (as qnpack extracts them), the product files a fresh installation
// writes, and the screen geometry that matters in a screenshot.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "testing/dos_text.h"
#include "testing/installer_fixture.h"

// A folder's whole contents: relative path ("QN/NOTES") to bytes; a
// directory is "QN/" with no bytes.
using tree = std::map<std::string, std::string>;

inline tree read_tree(const std::string& dir)
{
    tree result;
    namespace fs = std::filesystem;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        std::string relative = fs::relative(entry.path(), dir).generic_string();
        if (entry.is_directory()) {
            result[relative + "/"] = "";
        } else {
            result[relative] = support::read_file(entry.path().string());
        }
    }
    return result;
}

inline void copy_tree(const std::string& from, const std::string& to)
{
    std::filesystem::copy(from, to,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

inline const char* const packed_names[] = {"QUINTREL.EX_", "QUINTREL.DO_", "QNE.EX_",   "ORBITS.EX_", "VX.EX_",
                                           "SEEKER.EX_",   "FORMS._",      "FORMS.DO_", "CHANGES.NE_"};
inline const char* const plain_names[] = {"NOTES", "QNINST.EXE"};

struct member {
    std::string name;
    std::string bytes;
};

// The member of each packed demo file, keyed by the packed file's name, as
// the packer's own extract command writes it (one folder per file, so the
// pairing is known). Extracted once per test program.
inline const std::map<std::string, member>& demo_members()
{
    static const std::map<std::string, member> members = [] {
        std::map<std::string, member> result;
        for (const char* packed : packed_names) {
            std::string out = support::make_temp_dir("qnpack-extract");
            support::run_result r =
                support::run_program({QNPACK_BINARY, "extract", std::string(DEMO_DIR) + "/" + packed, "-d", out});
            std::vector<std::string> names = support::list_dir(out);
            if (r.code != 0 || names.size() != 1) {
                ADD_FAILURE() << "qnpack extract " << packed << ": code " << r.code << " " << r.err;
                continue;
            }
            result[packed] = {names[0], support::read_file(out + "/" + names[0])};
        }
        return result;
    }();
    return members;
}

inline std::string demo_file(const std::string& name)
{
    return support::read_file(std::string(DEMO_DIR) + "/" + name);
}

inline std::string standard_batch_file()
{
    return dos_text(
        "ECHO OFF\nCLS\n:START\nQUINTREL\nIF ERRORLEVEL 2 GOTO START\nIF ERRORLEVEL 1 GOTO DONE\n"
        "CLS\nJUMP.BAT\nGOTO START\n:DONE\nCLS\nECHO Enter 'QN' for Menu.\n");
}

inline std::string empty_data_file()
{
    return dos_text(std::string(702, '\n'));
}

// A new configuration record for the product directory dir, field by field
// as the installed product reads it.
inline std::string new_configuration(const std::string& dir)
{
    std::string record(1216, '\0');
    auto put = [&record](std::size_t at, const std::string& text) { record.replace(at, text.size(), text); };
    put(0, "30");
    put(2, dir);
    put(38, "QUINTREL.DAT");
    put(52, "~`");
    put(94, "Press any key...");
    record[136] = 1;
    put(137, "ORBITS");
    put(150, "QNE");
    const std::uint8_t colours[15] = {1, 7, 0, 1, 15, 4, 7, 0, 1, 15, 1, 4, 4, 15, 8};
    for (int slot = 0; slot < 15; ++slot) {
        record[1184 + static_cast<std::size_t>(slot)] = static_cast<char>(colours[slot]);
    }
    record[1199] = static_cast<char>(600 & 0xFF);
    record[1200] = static_cast<char>(600 >> 8);
    return record;
}

// The tree under drive C: of a complete installation of the demo into
// C:\<dir> with every member extracted.
inline void add_installation(tree& c, const std::string& dir)
{
    c[dir + "/"] = "";
    for (const char* name : plain_names) {
        c[dir + "/" + name] = demo_file(name);
    }
    for (const auto& [packed, m] : demo_members()) {
        c[dir + "/" + m.name] = m.bytes;
    }
    c[dir + "/QN.BAT"] = standard_batch_file();
    c[dir + "/QUINTREL.DAT"] = empty_data_file();
    c[dir + "/CONFIG.QN"] = new_configuration("C:\\" + dir);
}

// Modification time of a host file, in seconds.
inline std::time_t mtime_of(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return -1;
    return info.st_mtime;
}

// ---- Screen geometry. ----

// A bevel drawn raised (white top-left, dark grey bottom-right) or sunken
// (the two swapped), judged by its corner and edge pixels.
inline ::testing::AssertionResult bevel_is(const screen_image& s, int left, int top, int right, int bottom, bool raised)
{
    const int light = raised ? white : dark_grey;
    const int shadow = raised ? dark_grey : white;
    struct probe {
        int x, y, colour;
    };
    const probe probes[] = {
        {left, top, light},
        {right, top, light},
        {left, bottom, light},
        {left + 1, top + 1, light},
        {left + 2, bottom - 2, light},
        {(left + right) / 2, top + 1, light},
        {right, bottom, shadow},
        {right - 1, bottom - 1, shadow},
        {right - 2, bottom - 2, shadow},
        {(left + right) / 2, bottom, shadow},
        {right, (top + bottom) / 2, shadow},
    };
    for (const probe& p : probes) {
        if (s.at(p.x, p.y) != p.colour) {
            return ::testing::AssertionFailure()
                   << (raised ? "raised" : "sunken") << " bevel (" << left << ", " << top << ", " << right << ", "
                   << bottom << "): pixel (" << p.x << ", " << p.y << ") is " << s.at(p.x, p.y) << ", not " << p.colour;
        }
    }
    return ::testing::AssertionSuccess();
}

// A one-pixel rectangle outline in colour.
inline ::testing::AssertionResult frame_is(const screen_image& s, int left, int top, int right, int bottom, int colour)
{
    for (int x = left; x <= right; ++x) {
        for (int y : {top, bottom}) {
            if (s.at(x, y) != colour) {
                return ::testing::AssertionFailure() << "frame pixel (" << x << ", " << y << ") is " << s.at(x, y);
            }
        }
    }
    for (int y = top; y <= bottom; ++y) {
        for (int x : {left, right}) {
            if (s.at(x, y) != colour) {
                return ::testing::AssertionFailure() << "frame pixel (" << x << ", " << y << ") is " << s.at(x, y);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// Columns of colour filling the rows top..bottom of a bar from its left
// end: the right edge reached, -1 when the bar is empty.
inline int bar_right_edge(const screen_image& s, int colour, int top, int bottom)
{
    std::pair<int, int> span = colour_span(s, colour, 141, top, 544, bottom);
    return span.second;
}

// A progress line at (50, y): lead, the name in blue, " ... ", then the
// outcome in its colour.
inline bool shows_row(const screen_image& s, int y, const std::string& lead, const std::string& name,
                      const std::string& outcome, int outcome_colour)
{
    int x = 50;
    bool ok = shows_text(s, x, y, lead, black, light_grey);
    x += 8 * static_cast<int>(lead.size());
    ok = ok && shows_text(s, x, y, name, blue, light_grey);
    x += 8 * static_cast<int>(name.size());
    ok = ok && shows_text(s, x, y, " ... ", black, light_grey);
    x += 8 * 5;
    return ok && shows_text(s, x, y, outcome, outcome_colour, light_grey);
}
