// The extraction state of the packed file now being read.
#include "unpack/member_state.h"

dos::FILE* packed_stream;
dos::FILE* output_stream;
std::uint16_t header_size;
std::uint8_t member_header[member_header_capacity];
std::uint16_t trailer_word;
std::uint32_t unpacked_size;
