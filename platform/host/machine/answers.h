// The answers given up front (platform/answers.h) as the machine resets and
// ends them.
#pragma once

#include <string>

namespace host::internal {

// Answers given up front: all forgotten; and, as the run ends, the answers
// noted written to the --save-answers file (false when they could not be,
// which is said on standard error).
void reset_answers();
bool end_answers();

// The value the screens last noted for a question (answers::note), "" when
// none was.
std::string noted_answer(const char* question);

}  // namespace host::internal
