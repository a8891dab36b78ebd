#include "unpack/code_table.h"

#include "unpack/unpack_status.h"

namespace {

// Longest code the length fields can express (7 plus 13 one bits).
constexpr int longest_code = 20;

// The construction state of one build_code_table call.
struct code_builder {
    int code_symbol_count;
    const std::uint8_t* code_lengths;
    std::uint16_t* code_table;
    code_tree* tree;
    int next_symbol;
    int current_length;
    unsigned entry_span;
    unsigned next_entry;
    int node_depth;
    int table_depth_limit;
    int next_node;
};

// True when the lengths fill the code space exactly (Kraft sum 1). Only
// then does the construction below end, with at most symbol_count - 1
// tree nodes and every table entry written once.
bool forms_complete_code(const code_builder* b)
{
    std::uint32_t filled = 0;
    for (int s = 0; s < b->code_symbol_count; ++s) {
        int length = b->code_lengths[s];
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
std::uint16_t build_node(code_builder* b)
{
    if (b->current_length == b->node_depth) {
        for (++b->next_symbol; b->next_symbol < b->code_symbol_count; ++b->next_symbol) {
            if (b->code_lengths[b->next_symbol] == b->current_length) {
                for (unsigned k = 0; k < b->entry_span; ++k) {
                    b->code_table[b->next_entry + k] = static_cast<std::uint16_t>(b->next_symbol);
                }
                b->next_entry += b->entry_span;
                return static_cast<std::uint16_t>(b->next_symbol);
            }
        }
        b->next_symbol = -1;
        ++b->current_length;
        b->entry_span >>= 1;
    }
    ++b->node_depth;
    std::uint16_t result = 0;
    if (b->node_depth < b->table_depth_limit) {
        build_node(b);
        build_node(b);
    } else {
        int node = b->next_node++;
        b->tree->left[node] = build_node(b);
        b->tree->right[node] = build_node(b);
        if (b->node_depth == b->table_depth_limit) {
            b->code_table[b->next_entry++] = static_cast<std::uint16_t>(node);
        }
        result = static_cast<std::uint16_t>(node);
    }
    --b->node_depth;
    return result;
}

}  // namespace

int build_code_table(int count, const std::uint8_t* lengths, int table_bits, std::uint16_t* table, code_tree* tree)
{
    code_builder b{};
    b.code_symbol_count = count;
    b.next_node = count;
    b.code_lengths = lengths;
    b.code_table = table;
    b.tree = tree;
    if (!forms_complete_code(&b) || 2 * count - 1 > tree_size) {
        return unpack_incomplete_code;
    }
    b.entry_span = (1u << table_bits) / 2;
    b.table_depth_limit = table_bits + 1;
    b.current_length = 1;
    b.node_depth = 1;
    b.next_symbol = -1;
    b.next_entry = 0;
    build_node(&b);
    build_node(&b);
    return unpack_ok;
}
