// Readable DOS text for the demo's documents: headings and paragraphs
// wrapped at 72 columns, lines ended with CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct document_section {
    std::string heading;
    int paragraphs;
};

// A document with a title and numbered sections whose paragraphs are made
// from the demo's sentences, chosen by seed. Every line ends in CR LF.
std::string make_document(const std::string& title, const std::vector<document_section>& sections, uint64_t seed);

// Wraps text into lines of at most width columns, each ended with CR LF.
std::string wrap_dos_text(const std::string& text, std::size_t width);

}  // namespace demo
