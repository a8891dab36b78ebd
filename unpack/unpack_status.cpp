/*
 * Turns outcome numbers into message text and keeps the outcome that first stopped a member. The
 * number itself indexes the text table, so an outcome added to the enum needs its text at the same
 * position, or later messages shift.
 */
#include "unpack/unpack_status.h"

#include "unpack/unpack_state.h"

namespace {

// In the order of unpack_outcome.
const char* const outcome_texts[] = {
    "ok",
    "cannot open the packed file",
    "the file ends inside the member header",
    "the header size is below 18 or above 1043",
    "the stored member name is not a bare DOS file name",
    "cannot create the member's output file",
    "cannot allocate the decode window",
    "the file ends inside the compressed data",
    "the compressed data needs more than 64 zero bits past its packed size",
    "a code-length count is above its code's symbol count",
    "a zero run passes the end of its length table",
    "a single-symbol code names a symbol outside its code",
    "the code lengths do not form a complete prefix code",
    "writing the member failed (drive full?)",
    "closing the member failed (drive full?)",
    "the member would replace its own packed file",
    "the member is larger than the free space on the drive",
    "neither check word equals the CRC of the member (damaged)",
};

}  // namespace

const char* unpack_outcome_text(int outcome)
{
    constexpr int count = static_cast<int>(sizeof outcome_texts / sizeof outcome_texts[0]);
    // With 18 texts, 17 is the last valid index; -1 and 18 both get the fallback instead of
    // reading outside the table.
    if (outcome < 0 || outcome >= count) {
        return "unknown failure";
    }
    return outcome_texts[outcome];
}

void fail_member(unpack_state* state, int outcome)
{
    // After unpack_truncated_data, a later unpack_incomplete_code leaves the status unchanged, so
    // the message names the earliest failure.
    if (state->member_status == unpack_ok) {
        state->member_status = outcome;
    }
}
