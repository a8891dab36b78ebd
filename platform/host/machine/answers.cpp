// Answers given up front: set from the command line or an answers file,
// taken by the screens of an answered run, and the answers a user gave
// written back out for --save-answers as the run ends.
#include "platform/host/machine/answers.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "build_info.h"
#include "platform/action_log.h"
#include "platform/answers.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "platform/host/input/interruption.h"
#include "platform/host/machine/console.h"
#include "platform/host/machine/host_file_replace.h"

namespace host {

namespace {

// The questions in the order an answers file lists them.
constexpr const char* questions[] = {"target", "source", "autoexec", "boot-drive"};
constexpr int question_count = 4;

// How long an answered screen stays up before its answer goes in.
constexpr unsigned answer_pause_ms = 500;

struct answer_slot {
    bool set;
    std::string value;
};

answer_slot given_answers[question_count];
answer_slot noted_answers[question_count];
std::string save_path;

int question_index(const char* question)
{
    for (int i = 0; i < question_count; ++i) {
        if (std::strcmp(questions[i], question) == 0) {
            return i;
        }
    }
    return -1;
}

// The value as the question takes it, in *checked; false with the reason.
bool checked_value(int index, const std::string& value, std::string* checked, std::string* error)
{
    const std::string name = questions[index];
    if (name == "autoexec") {
        if (value == "yes" || value == "no") {
            *checked = value;
            return true;
        }
        *error = "must be yes or no";
        return false;
    }
    if (name == "boot-drive") {
        const bool letter = !value.empty() && dos::isalpha(static_cast<unsigned char>(value[0])) != 0;
        if (letter && (value.size() == 1 || (value.size() == 2 && value[1] == ':'))) {
            *checked = std::string(1, static_cast<char>(dos::toupper(static_cast<unsigned char>(value[0]))));
            return true;
        }
        *error = "must be a drive letter (A to Z)";
        return false;
    }
    // A path: what could be typed into the field, and no longer than a DOS
    // path (a cut path would name another directory).
    if (value.empty()) {
        *error = "must name a drive and directory";
        return false;
    }
    if (value.size() > static_cast<std::size_t>(dos::MAXPATH - 1)) {
        *error = "longer than a DOS path (" + std::to_string(dos::MAXPATH - 1) + " characters)";
        return false;
    }
    for (unsigned char c : value) {
        if (c < 0x20 || c > 0x7E) {
            *error = "holds a character that cannot be typed";
            return false;
        }
    }
    *checked = value;
    return true;
}

// The answers noted in this run, written to save_path; false with the
// reason.
bool write_answers_file(std::string* error)
{
    std::string text = "# qninst " QNINST_VERSION " answers\n";
    for (int i = 0; i < question_count; ++i) {
        if (noted_answers[i].set) {
            text += std::string(questions[i]) + " " + noted_answers[i].value + "\n";
        }
    }
    return internal::replace_host_file(save_path, text, error);
}

}  // namespace

bool set_answer(const std::string& question, const std::string& value, std::string* error)
{
    const int index = question_index(question.c_str());
    if (index < 0) {
        *error = "no such question";
        return false;
    }
    std::string checked;
    if (!checked_value(index, value, &checked, error)) {
        return false;
    }
    given_answers[index] = {true, checked};
    return true;
}

bool answer_set(const std::string& question)
{
    const int index = question_index(question.c_str());
    return index >= 0 && given_answers[index].set;
}

bool read_answers(const std::string& text, std::string* error)
{
    answer_slot from_file[question_count] = {};
    std::size_t at = 0;
    for (int line = 1; at < text.size(); ++line) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string content = text.substr(at, end - at);
        at = end + 1;
        if (!content.empty() && content.back() == '\r') {
            content.pop_back();
        }
        if (content.empty() || content[0] == '#') {
            continue;
        }
        const std::size_t blank = content.find(' ');
        const std::string name = content.substr(0, blank);
        const int index = question_index(name.c_str());
        std::string reason;
        if (index < 0) {
            reason = "unknown answer \"" + name + "\" (target, source, autoexec or boot-drive)";
        } else if (blank == std::string::npos) {
            reason = name + ": value missing";
        } else if (from_file[index].set) {
            reason = name + ": answered twice";
        } else {
            std::string checked;
            if (checked_value(index, content.substr(blank + 1), &checked, &reason)) {
                from_file[index] = {true, checked};
                continue;
            }
            reason = name + ": " + reason;
        }
        *error = "line " + std::to_string(line) + ": " + reason;
        return false;
    }
    // The command line's answers stand over the file's.
    for (int i = 0; i < question_count; ++i) {
        if (!given_answers[i].set) {
            given_answers[i] = from_file[i];
        }
    }
    return true;
}

bool any_answer_set()
{
    for (const answer_slot& slot : given_answers) {
        if (slot.set) {
            return true;
        }
    }
    return false;
}

void set_save_answers(const std::string& path)
{
    save_path = path;
}

namespace internal {

void reset_answers()
{
    for (int i = 0; i < question_count; ++i) {
        given_answers[i] = {};
        noted_answers[i] = {};
    }
    save_path.clear();
}

bool end_answers()
{
    std::string error;
    if (!save_path.empty() && !write_answers_file(&error)) {
        std::fprintf(stderr, "qninst: --save-answers %s: cannot write the file: %s\n", save_path.c_str(),
                     error.c_str());
        return false;
    }
    return true;
}

std::string noted_answer(const char* question)
{
    const int index = question_index(question);
    return index >= 0 && noted_answers[index].set ? noted_answers[index].value : "";
}

}  // namespace internal
}  // namespace host

namespace answers {

int given()
{
    return host::any_answer_set() ? 1 : 0;
}

const char* take(const char* question)
{
    const int index = host::question_index(question);
    if (index < 0 || !host::given_answers[index].set) {
        return nullptr;
    }
    return host::given_answers[index].value.c_str();
}

void pause()
{
    if (given() == 0) {
        return;
    }
    dos::delay(host::answer_pause_ms);
    // Where the user would have been asked, a window closed, Ctrl-C or
    // SIGTERM ends the run.
    host::layer::honour_interrupt();
}

void refuse(const char* question, const char* shown, const char* text, const char* reason)
{
    const char* given_value = take(question);
    const char* value = given_value != nullptr ? given_value : shown;
    // An answer the screen only showed did not come from the option.
    std::string option = given_value != nullptr || shown == nullptr ? std::string("--") + question : question;
    if (value != nullptr) {
        option += std::string(" ") + value;
    }
    const std::string said = reason != nullptr ? std::string(text) + " " + reason : text;
    std::fprintf(stderr, "qninst: %s: %s\n", option.c_str(), said.c_str());
    action_log::begin("answers");
    action_log::text("refused", option.c_str());
    action_log::text("reason", text);
    action_log::end();
    dos::exit(2);
}

void inform(const char* text)
{
    if (given() != 0) {
        pause();
        std::fprintf(stderr, "qninst: %s\n", text);
    }
    host::layer::note_message(text);
}

void note(const char* question, const char* value)
{
    const int index = host::question_index(question);
    if (index >= 0) {
        host::noted_answers[index] = {true, value};
    }
}

}  // namespace answers
