// What a dry run is held to: it leaves the drives' folders exactly as they
// were (every name, byte, date and permission), and the plan it prints is
// what the real run then does to them.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace dry_run {

// One entry of a folder as the host has it.
struct entry {
    std::string name;  // relative host path, as spelled
    unsigned mode = 0;
    long long mtime_ns = 0;
    std::string bytes;  // a file's content, a link's target
    bool operator==(const entry&) const = default;
};

// Whole folders, keyed by DOS path in upper case ("C:\\QN\\NOTES"); a
// drive's root is its letter, colon and backslash.
using snapshot = std::map<std::string, entry>;

inline std::string dos_key(const std::string& relative)
{
    std::string key = relative;
    std::replace(key.begin(), key.end(), '/', '\\');
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
    return key;
}

// Adds the folder mounted as a drive ("C:\\") to a snapshot.
inline snapshot take(const std::string& dir, const std::string& drive, snapshot result = {})
{
    namespace fs = std::filesystem;
    struct stat root {};
    ::lstat(dir.c_str(), &root);
    result[drive] = {"", root.st_mode, root.st_mtim.tv_sec * 1000000000LL + root.st_mtim.tv_nsec, ""};
    for (const fs::directory_entry& found : fs::recursive_directory_iterator(dir)) {
        const std::string relative = fs::relative(found.path(), dir).generic_string();
        struct stat info {};
        ::lstat(found.path().c_str(), &info);
        entry e{relative, info.st_mode, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec, ""};
        if (S_ISLNK(info.st_mode)) {
            e.bytes = fs::read_symlink(found.path()).string();
        } else if (S_ISREG(info.st_mode)) {
            e.bytes = support::read_file(found.path().string());
        }
        result[drive + dos_key(relative)] = e;
    }
    return result;
}

inline void expect_unchanged(const snapshot& before, const snapshot& after)
{
    for (const auto& [key, e] : before) {
        const auto found = after.find(key);
        if (found == after.end()) {
            ADD_FAILURE() << key << " gone";
        } else if (!(found->second == e)) {
            ADD_FAILURE() << key << " changed";
        }
    }
    for (const auto& [key, e] : after) {
        if (before.count(key) == 0) {
            ADD_FAILURE() << key << " appeared";
        }
    }
}

// A DOS date and time as the plan writes it, of a host modification time.
inline std::string dos_date(long long mtime_ns)
{
    const std::time_t when = static_cast<std::time_t>(mtime_ns / 1000000000LL);
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec / 2 * 2);
    return text;
}

// The text a unified diff makes of the text it was taken from.
inline std::string patched(const std::string& old_text, const std::string& diff)
{
    std::vector<std::string> old_lines;
    for (std::size_t at = 0; at < old_text.size();) {
        const std::size_t end = old_text.find('\n', at);
        const std::size_t stop = end == std::string::npos ? old_text.size() : end + 1;
        old_lines.push_back(old_text.substr(at, stop - at));
        at = stop;
    }
    std::string result;
    std::size_t next_old = 0;  // lines of old_text taken so far
    std::istringstream in(diff);
    std::string line;
    bool last_added = false;  // the last line went into the result
    while (std::getline(in, line)) {
        if (line.rfind("---", 0) == 0 || line.rfind("+++", 0) == 0) {
            continue;
        }
        if (line.rfind("@@ -", 0) == 0) {
            const std::size_t start = std::stoul(line.substr(4));
            const std::size_t first = start == 0 ? 0 : start - 1;
            for (; next_old < first && next_old < old_lines.size(); ++next_old) {
                result += old_lines[next_old];
            }
            last_added = false;
            continue;
        }
        if (line.rfind("\\ No newline", 0) == 0) {
            if (last_added && !result.empty() && result.back() == '\n') {
                result.pop_back();
            }
            continue;
        }
        last_added = false;
        if (line.empty()) {
            continue;
        }
        if (line[0] != '+') {
            ++next_old;
        }
        if (line[0] != '-') {
            result += line.substr(1) + "\n";
            last_added = true;
        }
    }
    for (; next_old < old_lines.size(); ++next_old) {
        result += old_lines[next_old];
    }
    return result;
}

// The host path's key of a DOS path on a drive: "C:\QN\NOTES" -> "QN\NOTES".
inline std::string key_of(const std::string& dos_path)
{
    return dos_path.size() > 3 ? dos_path.substr(3) : "";
}

// Checks the plan (standard output past the closing lines) against what
// the real run did to the drives (before and after) and its exit code; every
// change the real run made is in the plan. started and ended bound the
// time of both runs: a file dated at its writing has the date of its run.
inline void expect_plan_kept(const std::string& plan, const snapshot& before, const snapshot& after, int code,
                             std::time_t started, std::time_t ended)
{
    const std::string header = "Dry run: nothing on the drives was changed. The run would:\n";
    ASSERT_EQ(plan.substr(0, header.size()), header) << plan;
    std::istringstream in(plan.substr(header.size()));
    std::string line;
    std::map<std::string, std::string> named;  // key -> what the plan says of it
    std::string diff;
    bool exit_seen = false;
    while (std::getline(in, line)) {
        if (exit_seen) {
            diff += line + "\n";
            continue;
        }
        if (line.rfind("exit with code ", 0) == 0) {
            EXPECT_EQ(std::stoi(line.substr(15)), code) << plan;
            exit_seen = true;
            continue;
        }
        std::istringstream words(line);
        std::string verb;
        std::string path;
        words >> verb;
        if (verb == "make") {
            words >> path >> path;
            const std::string key = path;
            named[key] = "directory";
            EXPECT_EQ(before.count(key), 0u) << line;
            ASSERT_EQ(after.count(key), 1u) << line;
            EXPECT_TRUE(S_ISDIR(after.at(key).mode)) << line;
        } else if (verb == "create" || verb == "replace") {
            long long size = 0;
            std::string unit, day, time, rest;
            words >> path >> size >> unit >> day >> time;
            std::getline(words, rest);
            const std::string key = path;
            named[key] = verb;
            EXPECT_EQ(before.count(key), verb == "replace" ? 1u : 0u) << line;
            ASSERT_EQ(after.count(key), 1u) << line << ": the real run left no such file";
            const entry& now = after.at(key);
            EXPECT_EQ(static_cast<long long>(now.bytes.size()), size) << line;
            const std::string real_date = dos_date(now.mtime_ns);
            const std::string earliest = dos_date((started - 2) * 1000000000LL);
            const std::string latest = dos_date((ended + 2) * 1000000000LL);
            const std::string planned = day + " " + time;
            const bool both_of_the_runs =
                planned >= earliest && planned <= latest && real_date >= earliest && real_date <= latest;
            EXPECT_TRUE(planned == real_date || both_of_the_runs) << line << ": the real run dated it " << real_date;
            if (verb == "replace") {
                const bool same = before.at(key).bytes == now.bytes;
                EXPECT_EQ(rest, same ? " same content" : " content differs") << line;
            }
        } else if (verb == "delete") {
            words >> path;
            const std::string key = path;
            named[key] = "delete";
            EXPECT_EQ(after.count(key), 0u) << line << ": the real run kept it";
        } else {
            ADD_FAILURE() << "a line the plan does not make: " << line;
        }
    }
    EXPECT_TRUE(exit_seen) << plan;
    // Everything the real run changed, the plan named.
    for (const auto& [key, now] : after) {
        const auto was = before.find(key);
        if (was != before.end() && S_ISDIR(now.mode)) {
            continue;
        }
        if (was == before.end() || was->second.bytes != now.bytes || was->second.mtime_ns != now.mtime_ns) {
            EXPECT_EQ(named.count(key), 1u) << key << ": the real run changed it, the plan does not say";
        }
    }
    for (const auto& [key, was] : before) {
        if (after.count(key) == 0) {
            EXPECT_EQ(named[key], "delete") << key << ": the real run deleted it, the plan does not say";
        }
    }
    // The AUTOEXEC.BAT the diff makes is the one the real run left.
    const bool changed = named.count("C:\\AUTOEXEC.BAT") != 0 &&
                         !(before.count("C:\\AUTOEXEC.BAT") != 0 && after.count("C:\\AUTOEXEC.BAT") != 0 &&
                           before.at("C:\\AUTOEXEC.BAT").bytes == after.at("C:\\AUTOEXEC.BAT").bytes);
    EXPECT_EQ(!diff.empty(), changed) << plan;
    if (changed && after.count("C:\\AUTOEXEC.BAT") != 0) {
        const std::string old_text = before.count("C:\\AUTOEXEC.BAT") != 0 ? before.at("C:\\AUTOEXEC.BAT").bytes : "";
        EXPECT_EQ(patched(old_text, diff), after.at("C:\\AUTOEXEC.BAT").bytes) << diff;
    }
}

}  // namespace dry_run
