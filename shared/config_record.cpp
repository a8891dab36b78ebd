// The configuration record and the values of a new one.
#include "shared/config_record.h"

#include <cstring>

// Holds the configuration record as plain bytes and fills it with the values of a new one.
// fill_new_record writes each field at its fixed offset through put_string, put_word or single
// stores, and calls set_default_colours for the colour slots. Nothing clears the record first, so
// bytes 55 to 93 and 1201 to 1210 stay as they were.
std::uint8_t config_record[config_record_size];

namespace {

const std::uint8_t default_colours[colour_scheme_slots] = {1, 7, 0, 1, 15, 4, 7, 0, 1, 15, 1, 4, 4, 15, 8};

// Record offsets of the fields a new record sets.
constexpr int tag_offset = 0;
constexpr int product_directory_offset = 2;
constexpr int product_directory_width = 36;
constexpr int data_file_offset = 38;
constexpr int message_offset = 94;
constexpr int message_width = 40;
constexpr int first_program_offset = 137;
constexpr int second_program_offset = 150;
constexpr int program_width = 13;
constexpr int short_entries_offset = 163;
constexpr int short_entry_count = 10;
constexpr int short_entry_width = 40;
constexpr int long_entries_offset = 563;
constexpr int long_entry_count = 9;
constexpr int long_entry_width = 69;
constexpr int limit_offset = 1199;
constexpr std::uint16_t limit_value = 600;

// Copies text and its NUL into a field, cut so that the NUL stays inside;
// the bytes behind the NUL keep what they held.
void put_string(int offset, int width, const char* text)
{
    std::size_t n = std::strlen(text);
    // With width 36 at most 35 characters are kept: a directory of 40 loses its last 5, and the
    // NUL lands at offset 37, just before the data file field.
    if (n > static_cast<std::size_t>(width - 1)) {
        n = static_cast<std::size_t>(width - 1);
    }
    std::memcpy(config_record + offset, text, n);
    config_record[offset + static_cast<int>(n)] = 0;
}

void put_word(int offset, std::uint16_t value)
{
    // Low byte first, whatever the host's own order: 600 is 0x0258 and is stored as 58 02.
    config_record[offset] = static_cast<std::uint8_t>(value & 0xFF);
    config_record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

void set_default_colours()
{
    std::memcpy(colour_scheme, default_colours, colour_scheme_slots);
}

void fill_new_record(const char* product_directory)
{
    config_record[tag_offset] = '3';
    config_record[tag_offset + 1] = '0';
    put_string(product_directory_offset, product_directory_width, product_directory);
    put_string(data_file_offset, 13, "QUINTREL.DAT");
    config_record[51] = 0;
    config_record[52] = '~';
    config_record[53] = '`';
    config_record[54] = 0;
    put_string(message_offset, message_width, "Press any key...");
    config_record[134] = 0;
    config_record[135] = 0;
    config_record[136] = 1;
    put_string(first_program_offset, program_width, "ORBITS");
    put_string(second_program_offset, program_width, "QNE");
    for (int i = 0; i < short_entry_count; ++i) {
        // A NUL in the first byte makes an entry an empty string. The ten entries end at 163 + 10
        // * 40 = 563, where the long ones begin.
        config_record[short_entries_offset + i * short_entry_width] = 0;
    }
    for (int i = 0; i < long_entry_count; ++i) {
        config_record[long_entries_offset + i * long_entry_width] = 0;
    }
    set_default_colours();
    put_word(limit_offset, limit_value);
    config_record[1211] = 0;
    put_word(1212, 0);
    put_word(1214, 0);
}
