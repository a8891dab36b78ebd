// The outcomes of extracting one packed file, and recording the first
// failure of the member being decoded.
#pragma once

// Every way a packed file can fail, each checked where its value is read.
enum unpack_outcome : int {
    unpack_ok = 0,
    unpack_cannot_open,            // the packed file cannot be opened
    unpack_truncated_header,       // end of file in the size word, header, trailer or records
    unpack_bad_header_size,        // header_size below 18 or above what member_header holds
    unpack_bad_member_name,        // the stored name is not a bare DOS file name
    unpack_cannot_create,          // the member's output file cannot be created
    unpack_no_memory,              // the decode window cannot be allocated
    unpack_truncated_data,         // end of file before packed_size bytes were read
    unpack_data_overrun,           // the codes need more zero bits past packed_size than allowed
    unpack_count_too_large,        // a length count above its code's symbol count
    unpack_run_past_table,         // a zero run past the end of its length table
    unpack_bad_single_symbol,      // a single-symbol code outside its symbol count
    unpack_incomplete_code,        // code lengths that are no complete prefix code
    unpack_write_failed,           // a write to the output file fell short
    unpack_close_failed,           // the output file could not be closed (full drive)
    unpack_member_is_packed_file,  // the member's name is the packed file's own
    unpack_no_room,                // the member is larger than the drive's free space
    unpack_crc_mismatch,           // neither check word equals the member's CRC
};

// A one-line description of an outcome, for messages ("the file ends inside
// the member header").
const char* unpack_outcome_text(int outcome);

struct unpack_state;

// Records a failure in the state's member_status unless one is already
// recorded (the first one counts).
void fail_member(unpack_state* state, int outcome);
