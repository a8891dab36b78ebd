// Answers given up front, for a run nobody attends. The host reads them
// from its command line (or an answers file); a screen that would wait for
// the user asks here first and, in an answered run, takes its answer (or
// the value it shows) the way a user's keys would have given it. The
// questions are "source" and "target" (the location dialog), "autoexec"
// ("yes" or "no", the AUTOEXEC.BAT offer) and "boot-drive" (a letter).
#pragma once

namespace answers {

// 1 when answers were given: every screen goes on without input.
int given();
// The answer given to a question, or nullptr (always nullptr when given()
// is 0). The text is the host's and stays valid.
const char* take(const char* question);
// In an answered run, keeps the screen in view for a moment, as a user
// would see it before answering; nothing otherwise. Virtual time headless.
void pause();
// The answered run cannot go on at this screen: "qninst: --QUESTION VALUE:
// text reason" on standard error (VALUE the answer given, or left out when
// shown is nullptr; a value only shown, not given, is named "QUESTION
// VALUE", without the dashes; reason nullptr: none), then the run ends with
// exit code 2.
[[noreturn]] void refuse(const char* question, const char* shown, const char* text, const char* reason);
// A message that only informs, once the user has seen it: in an answered
// run "qninst: text" on standard error after the pause. The host keeps it
// for the closing text screen of a run that fails right after it.
void inform(const char* text);
// The user's answer to a question, for the answers file that --save-answers
// writes as the run ends; the last one noted for a question counts.
void note(const char* question, const char* value);

}  // namespace answers
