#include "unpack/code_table.h"

#include <cstring>

#include "unpack/unpack_status.h"

namespace {

// Longest code the length fields can express (7 plus 13 one bits).
constexpr int longest_code = 20;
// A child of a tree node not yet built (no symbol or node has this number).
constexpr std::uint16_t no_child = 0xFFFF;

// True when lengths of the counts given (length_count[L] codes of length
// L) fill the code space exactly (Kraft sum 1). Only then are the canonical
// codes a prefix code that reaches every table entry and needs at most
// count - 1 tree nodes.
bool forms_complete_code(const std::uint16_t* length_count)
{
    std::uint32_t filled = 0;
    for (int length = 1; length <= longest_code; ++length) {
        filled += std::uint32_t{length_count[length]} << (longest_code - length);
    }
    return filled == std::uint32_t{1} << longest_code;
}

// The construction state of one build_code_table call.
struct code_builder {
    code_entry* code_table;
    int table_bits;
    code_tree* tree;
    int next_node;
    // The table entry whose tree the last code longer than the table went
    // into; -1 before the first.
    int last_root;
};

// Sets count entries (a power of two) to entry, four at a time where there
// are four: a block's tables are most of the work of reading its header.
inline void fill_entries(code_entry* first, unsigned count, code_entry entry)
{
    if (count >= 4) {
        const code_entry four[4] = {entry, entry, entry, entry};
        for (unsigned k = 0; k < count; k += 4) {
            std::memcpy(first + k, four, sizeof four);
        }
        return;
    }
    for (unsigned k = 0; k < count; ++k) {
        first[k] = entry;
    }
}

std::uint16_t new_node(code_builder* b)
{
    auto node = static_cast<std::uint16_t>(b->next_node++);
    b->tree->left[node] = no_child;
    b->tree->right[node] = no_child;
    return node;
}

// Puts symbol, whose canonical code is the length low bits of code, into
// the table, or for a code longer than the table into the tree below the
// entry of its first table_bits bits. Codes come in increasing order, so
// the nodes are made in depth-first order, each before its children.
void place_code(code_builder* b, unsigned symbol, unsigned code, int length)
{
    if (length <= b->table_bits) {
        unsigned shift = static_cast<unsigned>(b->table_bits - length);
        code_entry* first = b->code_table + (code << shift);
        fill_entries(first, 1u << shift, make_entry(symbol, static_cast<unsigned>(length)));
        return;
    }
    unsigned below = static_cast<unsigned>(length - b->table_bits);
    auto root = static_cast<int>(code >> below);
    if (root != b->last_root) {
        b->code_table[root] = make_entry(new_node(b), static_cast<unsigned>(b->table_bits));
        b->last_root = root;
    }
    unsigned node = entry_value(b->code_table[root]);
    for (unsigned bit = below - 1; bit > 0; --bit) {
        std::uint16_t& child = ((code >> bit) & 1) != 0 ? b->tree->right[node] : b->tree->left[node];
        if (child == no_child) {
            child = new_node(b);
        }
        node = child;
    }
    ((code & 1) != 0 ? b->tree->right[node] : b->tree->left[node]) = static_cast<std::uint16_t>(symbol);
}

}  // namespace

int build_code_table(int count, const std::uint8_t* lengths, int table_bits, code_entry* table, code_tree* tree)
{
    if (2 * count - 1 > tree_size) {
        return unpack_incomplete_code;
    }
    // How many codes each length has; longer ones than the fields allow
    // make the code incomplete.
    std::uint16_t length_count[longest_code + 1] = {};
    for (int s = 0; s < count; ++s) {
        if (lengths[s] > longest_code) {
            return unpack_incomplete_code;
        }
        ++length_count[lengths[s]];
    }
    if (!forms_complete_code(length_count)) {
        return unpack_incomplete_code;
    }
    // The symbols in canonical order, by counting: by length, and among
    // equal lengths by symbol number.
    std::uint16_t next_of_length[longest_code + 1];
    int coded = 0;
    for (int length = 1; length <= longest_code; ++length) {
        next_of_length[length] = static_cast<std::uint16_t>(coded);
        coded += length_count[length];
    }
    std::uint16_t in_order[symbol_count];
    for (int s = 0; s < count; ++s) {
        if (lengths[s] != 0) {
            in_order[next_of_length[lengths[s]]++] = static_cast<std::uint16_t>(s);
        }
    }
    // Each code is the one before it plus one, widened by 0 bits where the
    // length grows.
    code_builder b{table, table_bits, tree, count, -1};
    unsigned code = 0;
    int length = 1;
    for (int k = 0; k < coded; ++k) {
        unsigned symbol = in_order[k];
        code <<= lengths[symbol] - length;
        length = lengths[symbol];
        place_code(&b, symbol, code, length);
        ++code;
    }
    return unpack_ok;
}

void fill_single_symbol(code_entry* table, int table_bits, unsigned symbol)
{
    fill_entries(table, 1u << table_bits, make_entry(symbol, 0));
}
