#include "unpack/code_table.h"

#include "unpack/unpack_status.h"

std::uint16_t tree_left[tree_size];
std::uint16_t tree_right[tree_size];

namespace {

// Longest code the length fields can express (7 plus 13 one bits).
constexpr int longest_code = 20;

// The construction state of one build_code_table call.
int code_symbol_count;
const std::uint8_t* code_lengths;
std::uint16_t* code_table;
int next_symbol;
int current_length;
unsigned entry_span;
unsigned next_entry;
int node_depth;
int table_depth_limit;
int next_node;

// True when the lengths fill the code space exactly (Kraft sum 1). Only
// then does the construction below end, with at most symbol_count - 1
// tree nodes and every table entry written once.
bool forms_complete_code()
{
    std::uint32_t filled = 0;
    for (int s = 0; s < code_symbol_count; ++s) {
        int length = code_lengths[s];
        if (length > longest_code) {
            return false;
        }
        if (length != 0) {
            filled += std::uint32_t{1} << (longest_code - length);
        }
    }
    return filled == std::uint32_t{1} << longest_code;
}

// Builds the node at depth node_depth (its code prefix has that many bits):
// a leaf when the next symbol of current_length is due, else two children.
// Returns the symbol or tree node; nodes above the table's resolution live
// only in the recursion and return 0, which no caller uses.
std::uint16_t build_node()
{
    if (current_length == node_depth) {
        for (++next_symbol; next_symbol < code_symbol_count; ++next_symbol) {
            if (code_lengths[next_symbol] == current_length) {
                for (unsigned k = 0; k < entry_span; ++k) {
                    code_table[next_entry + k] = static_cast<std::uint16_t>(next_symbol);
                }
                next_entry += entry_span;
                return static_cast<std::uint16_t>(next_symbol);
            }
        }
        next_symbol = -1;
        ++current_length;
        entry_span >>= 1;
    }
    ++node_depth;
    std::uint16_t result = 0;
    if (node_depth < table_depth_limit) {
        build_node();
        build_node();
    } else {
        int node = next_node++;
        tree_left[node] = build_node();
        tree_right[node] = build_node();
        if (node_depth == table_depth_limit) {
            code_table[next_entry++] = static_cast<std::uint16_t>(node);
        }
        result = static_cast<std::uint16_t>(node);
    }
    --node_depth;
    return result;
}

}  // namespace

int build_code_table(int symbol_count, const std::uint8_t* lengths, int table_bits, std::uint16_t* table)
{
    code_symbol_count = symbol_count;
    next_node = symbol_count;
    code_lengths = lengths;
    code_table = table;
    if (!forms_complete_code() || 2 * symbol_count - 1 > tree_size) {
        return unpack_incomplete_code;
    }
    entry_span = (1u << table_bits) / 2;
    table_depth_limit = table_bits + 1;
    current_length = 1;
    node_depth = 1;
    next_symbol = -1;
    next_entry = 0;
    build_node();
    build_node();
    return unpack_ok;
}
