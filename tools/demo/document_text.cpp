/*
 * Builds reproducible filler prose: sentences are drawn from fixed phrase tables, joined into
 * paragraphs, wrapped, and set under numbered, underlined headings. make_document creates one
 * generator from its seed and hands that same object by reference to sentence for every draw, so
 * the order of draws is part of the result. Adding, dropping or reordering a draw or a table entry
 * changes the text from that point on, and with it the size of the document.
 */
#include "tools/demo/document_text.h"

#include "tools/demo/demo_random.h"

namespace demo {

namespace {

// Columns without the CR LF. Only paragraphs are wrapped to it; a longer title or heading stays on
// one line.
constexpr std::size_t line_width = 72;

// Openers, verbs, objects and tails combine freely, so each opener must be singular to agree with
// the verbs, and each tail must bring the full stop.
const char* const openers[] = {"Quintrel",
                               "The menu system",
                               "Each menu",
                               "The editor QNE",
                               "A menu entry",
                               "The start-up batch file",
                               "Your hard disk",
                               "The configuration file CONFIG.QN",
                               "The data file QUINTREL.DAT",
                               "A hot key",
                               "The colour scheme",
                               "The JUMP.BAT file",
                               "The forms manager",
                               "The ORBITS screen saver",
                               "The VX file viewer",
                               "The SEEKER file finder",
                               "Every program",
                               "The installation program"};
const char* const verbs[] = {"keeps", "shows",    "starts",   "remembers", "lists", "writes",
                             "reads", "protects", "arranges", "changes",   "opens", "finds"};
const char* const objects[] = {
    "the programs on your hard disk", "one line for each program",       "the directory a program runs in",
    "the colours of every window",    "a password for each menu",        "the last menu you used",
    "the time each program ran",      "a batch file that DOS runs next", "the keys you pressed last",
    "up to twenty entries per menu",  "the path of every program",       "a short description of each entry",
    "the screen as it was before",    "the files that match a pattern"};
const char* const tails[] = {"without any help from you.",
                             "each time you start it.",
                             "when you press Enter.",
                             "so that you never type a path again.",
                             "and returns to the menu afterwards.",
                             "as long as the disk has room.",
                             "even on a floppy-only system.",
                             "in less than a second.",
                             "while the program itself is not in memory.",
                             "exactly as the menu says.",
                             "unless you turn the option off.",
                             "before DOS runs the next line of QN.BAT."};
// Complete sentences, used as they stand, so each carries its own capital and full stop.
const char* const asides[] = {"Press F1 at any time for help on the item under the cursor.",
                              "Nothing is written to the disk until you choose Save.",
                              "The mouse is optional; every command also has a key.",
                              "Esc always takes you one step back.",
                              "See the file CHANGES.NEW for what is new in this release.",
                              "Menus can be nested up to nine levels deep.",
                              "Quintrel needs about 6 KB of memory while a program runs."};

std::string sentence(demo_random& rng)
{
    // This draw is spent on either path; an aside then takes one more pick, a built sentence four.
    if (rng.below(6) == 0) {
        return rng.pick(asides);
    }
    // One pick per statement: the operands of + are evaluated in no fixed
    // order, and the text must not depend on the compiler.
    std::string s = rng.pick(openers);
    // The std::string is needed because pick yields a plain char pointer here, and two pointers
    // cannot be added.
    s += std::string(" ") + rng.pick(verbs);
    s += std::string(" ") + rng.pick(objects);
    s += std::string(" ") + rng.pick(tails);
    return s;
}

}  // namespace

// Fills lines greedily, breaking only at spaces. With width 10, "one two three" gives "one two",
// since 7 + 1 + 5 exceeds 10, and then "three". Empty text gives an empty result.
std::string wrap_dos_text(const std::string& text, std::size_t width)
{
    std::string out;
    std::string line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string word = text.substr(start, end - start);
        // The 1 is the joining space. The empty-line test lets a word wider than width stand uncut
        // on its own line without a blank line before it.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\r\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Skips the space; after the last word start lands past the end, which stops the loop.
        start = end + 1;
    }
    if (!line.empty()) {
        out += line + "\r\n";
    }
    return out;
}

std::string make_document(const std::string& title, const std::vector<document_section>& sections, uint64_t seed)
{
    demo_random rng(seed);
    std::string doc = title + "\r\n" + std::string(title.size(), '=') + "\r\n\r\n";
    int number = 1;
    for (const document_section& section : sections) {
        // The underline covers the number too: "Setup" as the first section becomes "1. Setup"
        // with 8 dashes.
        const std::string heading = std::to_string(number++) + ". " + section.heading;
        doc += heading + "\r\n" + std::string(heading.size(), '-') + "\r\n\r\n";
        for (int p = 0; p < section.paragraphs; ++p) {
            std::string paragraph;
            const int sentences = 3 + static_cast<int>(rng.below(5));
            for (int s = 0; s < sentences; ++s) {
                // Appended in two steps: a separator put in front of the
                // returned temporary would move the sentence inside it.
                if (s > 0) {
                    paragraph += ' ';
                }
                paragraph += sentence(rng);
            }
            // The wrapped text already ends in CR LF, so this second one makes the blank line
            // after the paragraph.
            doc += wrap_dos_text(paragraph, line_width) + "\r\n";
        }
    }
    return doc;
}

}  // namespace demo
