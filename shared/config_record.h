// The 1216-byte configuration record, image of the product's CONFIG.QN.
#pragma once

#include <cstdint>

constexpr int config_record_size = 1216;
constexpr int colour_scheme_offset = 1184;
constexpr int colour_scheme_slots = 15;

// Zero at load; live for the whole run.
extern std::uint8_t config_record[config_record_size];
// colour_scheme[i] is the byte at record offset 1184 + i.
inline std::uint8_t* const colour_scheme = config_record + colour_scheme_offset;

// Stores the 15 default colours into the colour slots; touches no other byte.
void set_default_colours();
// Writes the values of a new record over the record, field by field, with
// product_directory in the product directory field; the bytes that a new
// record does not set keep what they held.
void fill_new_record(const char* product_directory);
