/*
 * Generates the eleven files of the demo distribution in memory, without reading any file. The
 * nine members are made and packed first while their packed sizes are added up. The notes come
 * last, because they list the other files and are padded to whatever size is left of the fixed
 * total. Any change to a text, a seed or the pack level can therefore alter the notes too, and
 * content that grows too far leaves no room for them, in which case the whole result is empty.
 */
#include "tools/demo/distribution.h"

#include <cstdio>

#include "pack/encoder.h"
#include "pack/packed_writer.h"
#include "tools/demo/demo_random.h"
#include "tools/demo/document_text.h"
#include "tools/demo/dos_program.h"
#include "tools/demo/program_image.h"

namespace demo {

namespace {

constexpr int demo_pack_level = qnpack::best_level;

std::vector<uint8_t> text_bytes(const std::string& s)
{
    return {s.begin(), s.end()};
}

std::vector<uint8_t> manual()
{
    return text_bytes(make_document("QUINTREL 3.01 DEMO - USER'S GUIDE",
                                    {{"Getting started", 10},
                                     {"Menus and entries", 16},
                                     {"Running programs", 12},
                                     {"The start-up batch file", 8},
                                     {"Colours and the configuration file", 9},
                                     {"Passwords and protection", 7},
                                     {"The utilities", 14},
                                     {"Questions and answers", 12}},
                                    301));
}

std::vector<uint8_t> forms_manual()
{
    return text_bytes(make_document("FORMS - THE QUINTREL FORMS MANAGER (DEMO)",
                                    {{"Filling in a form", 6}, {"Designing a form", 7}, {"Printing", 4}}, 302));
}

std::vector<uint8_t> change_list()
{
    return text_bytes(make_document("CHANGES IN QUINTREL 3.01 (DEMO)",
                                    {{"New in 3.01", 4}, {"New in 3.00", 5}, {"Fixed in 2.10", 3}}, 303));
}

// FORMS: the forms manager's data file, fixed 128-byte records of
// space-padded fields.
std::vector<uint8_t> forms_data()
{
    static const char* const fields[] = {"NAME", "ADDRESS", "CITY", "PHONE", "DATE", "AMOUNT", "ITEM", "NOTE"};
    static const char* const values[] = {"Demo user",  "1 Main Street", "Springfield", "555-0100",      "1993-06-01",
                                         "     12.50", "Menu licence",  "Paid",        "Example entry", "Second form"};
    // Eight bytes precede the records, so the file has 8 + 180 * 128 = 23048 bytes.
    std::string data = "QNFORMS\x1A";
    demo_random rng(304);
    for (int record = 0; record < 180; ++record) {
        std::string r;
        // Names and values are drawn independently, so a record can repeat a name or pair it with
        // an unrelated value.
        for (int f = 0; f < 4; ++f) {
            std::string field = rng.pick(fields);
            field += std::string("=") + rng.pick(values);  // one pick per statement, in a fixed order
            // Only ever pads: the longest text, ADDRESS=1 Main Street, has 21 characters.
            field.resize(30, ' ');
            r += field;
        }
        // Four fields of 30 make 120 characters and the number, 1000 to 1179, adds four; the
        // resize fills the last four with spaces.
        r += std::to_string(1000 + record);
        r.resize(128, ' ');
        data += r;
    }
    return text_bytes(data);
}

std::vector<uint8_t> program(std::size_t code, std::vector<std::string> strings, std::size_t tables, std::size_t zeros,
                             uint64_t seed)
{
    return make_program_image({code, std::move(strings), tables, zeros}, seed);
}

// NOTES: the demo's release notes with the list of the other files, padded
// at the end so that the eleven files add up to the installer's total.
std::vector<uint8_t> release_notes(long size, const std::vector<distribution_file>& others)
{
    std::string notes =
        wrap_dos_text("QUINTREL 3.01 DEMONSTRATION DISTRIBUTION", 72) + "\r\n" +
        wrap_dos_text(
            "This folder is a demonstration distribution built by the qninst project. It holds the eleven "
            "files the Quintrel 3.01 installation program copies: these NOTES, QNINST.EXE and nine packed "
            "files whose names end in an underscore. The packed files hold demonstration programs and "
            "documents only; none of them is the real product.",
            72) +
        "\r\n" +
        wrap_dos_text(
            "To install, run qninst with this folder as the source drive. The installer copies the files, "
            "unpacks the nine packed files into the target directory, offers to update AUTOEXEC.BAT and "
            "writes QN.BAT, QUINTREL.DAT and CONFIG.QN.",
            72) +
        "\r\n" +
        wrap_dos_text(
            "QUINTREL.EXE of the demo prints one line and ends with exit code 1, so that the loop in "
            "QN.BAT ends when it is run in a DOS emulator.",
            72) +
        "\r\n" + "Files of this distribution:\r\n\r\n";
    char line[80];
    // A row for a packed file takes 28 characters up to "bytes", 13 for the words after it, up to
    // 12 for a DOS name and 2 for the line end: 55, well within the buffer.
    for (const distribution_file& f : others) {
        if (f.member.empty()) {
            std::snprintf(line, sizeof line, "  %-12s %7zu bytes\r\n", f.name.c_str(), f.bytes.size());
        } else {
            std::snprintf(line, sizeof line, "  %-12s %7zu bytes  unpacks to %s\r\n", f.name.c_str(), f.bytes.size(),
                          f.member.c_str());
        }
        notes += line;
    }
    notes += "\r\n" + make_document("ABOUT THE DEMONSTRATION PROGRAMS", {{"What the demo shows", 4}}, 305);
    const std::string padding_note = "The lines below only bring the distribution to its expected size.\r\n";
    // The extra 2 is the line end of the last padding line, which is written even when it has no
    // dots. An empty result tells make_distribution that the text does not fit.
    if (static_cast<long>(notes.size() + padding_note.size()) + 2 > size) {
        return {};
    }
    notes += padding_note;
    const std::string dots(70, '.');
    // Each full row takes 72 bytes, and the loop stops while at least 2 remain for the closing
    // line end. With 200 bytes left, two rows leave 56, and the last line is 54 dots plus its line
    // end.
    while (static_cast<long>(notes.size()) + 72 + 2 <= size) {
        notes += dots + "\r\n";
    }
    notes += std::string(static_cast<std::size_t>(size - static_cast<long>(notes.size()) - 2), '.') + "\r\n";
    return text_bytes(notes);
}

}  // namespace

// The result holds NOTES, QNINST.EXE and then the members in the order of the table below, or
// nothing at all if the notes do not fit.
std::vector<distribution_file> make_distribution()
{
    std::vector<distribution_file> files;
    // Reserves the first place; its bytes are filled in at the end through files[0], so nothing
    // may be inserted before it.
    files.push_back({"NOTES", "", {}, {}});
    const std::vector<uint8_t> installer =
        line_printing_program("This installer runs on the host: start qninst with this folder as drive A:.", 1);
    // Stored unpacked, so both byte fields are the same and the member name stays empty.
    files.push_back({"QNINST.EXE", "", installer, installer});

    const std::vector<std::pair<std::string, std::vector<uint8_t>>> members = {
        {"QUINTREL.EXE", line_printing_program("Quintrel 3.01 demo: the menu system of this demonstration.", 1)},
        {"QUINTREL.DOC", manual()},
        {"QNE.EXE", program(128000,
                            {"QNE - Quintrel menu editor", "Entry name:", "Program path:", "Save changes?",
                             "Menu is full", "Cannot write QUINTREL.DAT"},
                            2000, 6000, 401)},
        {"ORBITS.EXE", program(51000, {"ORBITS - Quintrel screen saver", "Press any key"}, 9000, 3000, 402)},
        {"VX.EXE", program(64000, {"VX - Quintrel file viewer", "Line", "Column", "Not found"}, 1000, 2000, 403)},
        {"SEEKER.EXE",
         program(76000, {"SEEKER - Quintrel file finder", "Searching", "files found", "Drive"}, 1000, 2500, 404)},
        {"FORMS", forms_data()},
        {"FORMS.DOC", forms_manual()},
        {"CHANGES.NEW", change_list()},
    };
    // Counts the bytes as distributed, that is, packed for the members. NOTES is left out because
    // its size is what remains.
    long used = static_cast<long>(installer.size());
    for (const auto& [member, data] : members) {
        distribution_file f{qnpack::distribution_name(member), member,
                            qnpack::pack_buffer(data, member, demo_pack_level), data};
        // Has to be read before the move below, which takes the bytes out of f.
        used += static_cast<long>(f.bytes.size());
        files.push_back(std::move(f));
    }
    // The range starts at the second file, so the notes list the ten others and not themselves.
    files[0].bytes = release_notes(distribution_total_bytes - used, {files.begin() + 1, files.end()});
    files[0].unpacked = files[0].bytes;
    if (files[0].bytes.empty()) {
        return {};
    }
    return files;
}

}  // namespace demo
