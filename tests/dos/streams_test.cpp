// Streams: text-mode translation, fgets pieces, binary bytes, seeking, and
// calls on streams that are not open.
#include <cstring>

#include "dos_fixture.h"

namespace {

using StreamTest = DosTest;

TEST_F(StreamTest, TextModeReadsCrLfAsLfDropsLoneCrAndStopsAtCtrlZ)
{
    // The literal is split after \x1A because the "a" of "after" is a hex digit and would
    // otherwise be read as part of the escape.
    support::write_file(c_root + "/IN.TXT", std::string("one\r\ntwo\rthree\n\r\nend\x1A"
                                                        "after\r\n"));
    EXPECT_EQ(read_stream("C:\\IN.TXT", "r"), "one\ntwothree\n\nend");

    dos::FILE* file = dos::fopen("C:\\IN.TXT", "r");
    ASSERT_NE(file, nullptr);
    char line[255];
    std::vector<std::string> lines;
    // The buffer is longer than each line here, so a piece ends at its newline or at the end of
    // input. That is why "end" comes back without a newline, and why the lone CR does not split
    // "twothree".
    while (dos::fgets(line, sizeof line, file) != nullptr) {
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "twothree\n", "\n", "end"}));
    EXPECT_NE(dos::feof(file), 0);
    EXPECT_EQ(dos::fgetc(file), -1);  // the Ctrl-Z keeps ending the input
    EXPECT_EQ(dos::fclose(file), 0);
}

TEST_F(StreamTest, BinaryModePassesEveryByte)
{
    std::string bytes;
    // All 256 byte values come first, so Ctrl-Z also stands at offset 26. A stream that treated it
    // as the end would lose almost everything after it. The four bytes added below make 260.
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    bytes += "\r\n\x1A\r";
    support::write_file(c_root + "/ALL.BIN", bytes);
    EXPECT_EQ(read_stream("C:\\ALL.BIN", "rb"), bytes);

    EXPECT_EQ(write_stream("C:\\OUT.BIN", "wb", bytes), 0);
    EXPECT_EQ(support::read_file(c_root + "/OUT.BIN"), bytes);

    dos::FILE* file = dos::fopen("C:\\ALL.BIN", "rb");
    ASSERT_NE(file, nullptr);
    std::string back(bytes.size() + 10, '\0');
    // The call asks for 200 items of two bytes and the file ends first, so the count covers only
    // the items read, and feof is set by this one call.
    EXPECT_EQ(dos::fread(back.data(), 2, 200, file), 130u);  // 260 bytes: 130 whole items
    back.resize(bytes.size());
    EXPECT_EQ(back, bytes);
    EXPECT_NE(dos::feof(file), 0);
    dos::fclose(file);
}

TEST_F(StreamTest, TextModeWritesLfAsCrLf)
{
    dos::FILE* file = dos::fopen("C:\\OUT.TXT", "w");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dos::fputs("PATH C:\\QN\n", file), 0);
    // The result counts the characters of "N=42\n" before translation, five, although six bytes
    // reach the file. The fwrite below likewise reports 3 for the four bytes it puts on disk.
    EXPECT_EQ(dos::fprintf(file, "%s=%d\n", "N", 42), 5);
    EXPECT_EQ(dos::fputc('\n', file), '\n');
    EXPECT_EQ(dos::fwrite("a\nb", 1, 3, file), 3u);
    EXPECT_EQ(dos::fclose(file), 0);
    EXPECT_EQ(support::read_file(c_root + "/OUT.TXT"), "PATH C:\\QN\r\nN=42\r\n\r\na\r\nb");
    EXPECT_EQ(read_stream("C:\\OUT.TXT", "r"), "PATH C:\\QN\nN=42\n\na\nb");
}

TEST_F(StreamTest, LargeFilesCrossTheBufferIntact)
{
    std::string text;
    // The growing number makes every line different, so a block lost, repeated or swapped at a
    // buffer edge would change the text. 20000 characters are several times the 4 KiB buffer.
    for (int i = 0; text.size() < 20000; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    EXPECT_EQ(write_stream("C:\\BIG.TXT", "w", text), 0);
    std::string on_disk;
    // The expected bytes are built here character by character, apart from the stream code, so
    // that an error in writing cannot be hidden by a matching error in reading.
    for (char c : text) {
        on_disk += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(support::read_file(c_root + "/BIG.TXT"), on_disk);
    EXPECT_EQ(read_stream("C:\\BIG.TXT", "r"), text);
}

TEST_F(StreamTest, FgetsSplitsLongLinesIntoPiecesOfSizeMinusOne)
{
    support::write_file(c_root + "/LONG.TXT", std::string(600, 'x') + "\r\nshort\r\n");
    dos::FILE* file = dos::fopen("C:\\LONG.TXT", "r");
    ASSERT_NE(file, nullptr);
    char line[255];
    std::vector<std::size_t> lengths;
    while (dos::fgets(line, sizeof line, file) != nullptr) {
        lengths.push_back(std::strlen(line));
    }
    // The first line reads as 600 letters and one newline, 601 characters. Two pieces of 254 take
    // 508 and leave 93, the newline included; "short" and its newline make 6. Each piece leaves
    // one byte of the buffer for the closing NUL.
    EXPECT_EQ(lengths, (std::vector<std::size_t>{254, 254, 93, 6}));
    EXPECT_EQ(dos::fgets(line, sizeof line, file), nullptr);
    dos::fclose(file);

    support::write_file(c_root + "/EMPTY.TXT", "");
    file = dos::fopen("C:\\EMPTY.TXT", "r");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dos::fgets(line, sizeof line, file), nullptr);
    // A size of 0 has no room even for the closing NUL, so the call must return null. The file is
    // empty as well, which gives the same result.
    EXPECT_EQ(dos::fgets(line, 0, file), nullptr);
    dos::fclose(file);
}

TEST_F(StreamTest, FseekMovesFromStartCurrentPositionAndEnd)
{
    support::write_file(c_root + "/SEEK.BIN", "0123456789");
    dos::FILE* file = dos::fopen("C:\\SEEK.BIN", "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dos::fgetc(file), '0');
    // The last argument picks the origin: 0 is the start, 1 the current position, 2 the end. One
    // byte has been read, so 1 + 3 lands on '4'. The position is then 5, and 5 - 2 lands on '3'.
    // Moves from the current position must count what the caller has read, not how far the buffer
    // has read ahead.
    EXPECT_EQ(dos::fseek(file, 3, 1), 0);
    EXPECT_EQ(dos::fgetc(file), '4');
    EXPECT_EQ(dos::fseek(file, -2, 1), 0);
    EXPECT_EQ(dos::fgetc(file), '3');
    EXPECT_EQ(dos::fseek(file, -1, 2), 0);
    EXPECT_EQ(dos::fgetc(file), '9');
    EXPECT_EQ(dos::fgetc(file), -1);
    EXPECT_NE(dos::feof(file), 0);
    // A successful seek clears the end-of-file mark that the failed read above set, so reading can
    // go on.
    EXPECT_EQ(dos::fseek(file, 1, 0), 0);
    EXPECT_EQ(dos::feof(file), 0);
    EXPECT_EQ(dos::fgetc(file), '1');
    // A position before the start and an origin outside 0 to 2 are both refused with -1.
    EXPECT_EQ(dos::fseek(file, -5, 0), -1);
    EXPECT_EQ(dos::fseek(file, 0, 3), -1);
    dos::fclose(file);

    file = dos::fopen("C:\\SEEK.BIN", "wb");
    ASSERT_NE(file, nullptr);
    dos::fputs("abcdef", file);
    // Six bytes are written, so the move goes to offset 2 and "XY" replaces "cd". The bytes still
    // in the buffer must count towards the position and reach the file at their own place, or the
    // result would not be "abXYef".
    EXPECT_EQ(dos::fseek(file, -4, 1), 0);
    dos::fputs("XY", file);
    EXPECT_EQ(dos::fclose(file), 0);
    EXPECT_EQ(support::read_file(c_root + "/SEEK.BIN"), "abXYef");
}

// Pieces of every size against the 4 KiB buffer: into a part-filled buffer,
// straight out when the buffer is empty, and line ends whose CR and LF fall
// on either side of the buffer's edge.
TEST_F(StreamTest, PiecesOfEverySizeArriveWholeAndInOrder)
{
    // In binary mode the first two pieces add up to exactly 4096 bytes, so the 4096 piece starts
    // on a buffer edge. The later sizes lie just under, at and well over the buffer size, with
    // tiny pieces between them to leave it part filled.
    const std::vector<std::size_t> sizes = {1, 4095, 4096, 1, 4097, 10000, 3, 8192, 4094, 2, 5000};
    for (const char* mode : {"wb", "w"}) {
        // Only "w" ends after its first letter; "wb" has a second one. The flag decides whether
        // the expected text gets CR LF or a plain LF.
        const bool text = mode[1] == '\0';
        dos::FILE* file = dos::fopen("C:\\PIECES.DAT", mode);
        ASSERT_NE(file, nullptr);
        std::string expected;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            // A line end at the piece's end: in text mode the CR ends up as
            // the buffer's last byte for the 4095 piece.
            std::string piece(sizes[i] - 1, static_cast<char>('a' + i));
            piece += '\n';
            // Each piece has its own letter, so pieces out of order would show in the final
            // comparison. The count must equal the piece's own size, even where text mode writes
            // one byte more.
            EXPECT_EQ(dos::fwrite(piece.data(), 1, piece.size(), file), piece.size()) << mode << " piece " << i;
            for (char c : piece) {
                expected += text && c == '\n' ? std::string("\r\n") : std::string(1, c);
            }
        }
        // One more byte after the large pieces shows that the stream still takes output, and it is
        // up to fclose to bring it to disk.
        EXPECT_EQ(dos::fputc('z', file), 'z');
        expected += 'z';
        EXPECT_EQ(dos::ferror(file), 0) << mode;
        EXPECT_EQ(dos::fclose(file), 0) << mode;
        EXPECT_EQ(support::read_file(c_root + "/PIECES.DAT"), expected) << mode;
    }
}

TEST_F(StreamTest, TextModeSplitsCrLfAcrossTheBufferEdge)
{
    // 4095 bytes and a line end: the CR fills the buffer, the LF opens the
    // next one; then a line longer than the buffer, then many short ones.
    std::string text = std::string(4095, 'e') + "\n" + std::string(9000, 'l') + "\n";
    // These 3000 newlines grow to 6000 bytes, more than one buffer, so the edge is met in the
    // middle of the run while each character doubles.
    for (int i = 0; i < 3000; ++i) {
        text += "\n";
    }
    dos::FILE* file = dos::fopen("C:\\EDGE.TXT", "w");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(dos::fputs(text.c_str(), file), 0);
    EXPECT_EQ(dos::fclose(file), 0);
    std::string expected;
    for (char c : text) {
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(support::read_file(c_root + "/EDGE.TXT"), expected);
    // Reading back must join a CR at the end of one buffer with the LF at the start of the next;
    // taken apart, the CR could pass for a lone one.
    EXPECT_EQ(read_stream("C:\\EDGE.TXT", "r"), text);
}

TEST_F(StreamTest, ModesAndWrongDirectionsFailCleanly)
{
    EXPECT_EQ(dos::fopen("C:\\MISSING.TXT", "r"), nullptr);
    // Update mode, an unknown letter and a null mode are refused. The DIR cases below show that a
    // folder cannot be opened as a stream in either direction.
    EXPECT_EQ(dos::fopen("C:\\X.TXT", "r+"), nullptr);
    EXPECT_EQ(dos::fopen("C:\\X.TXT", "x"), nullptr);
    EXPECT_EQ(dos::fopen("C:\\X.TXT", nullptr), nullptr);
    ASSERT_EQ(dos::mkdir("C:\\DIR"), 0);
    EXPECT_EQ(dos::fopen("C:\\DIR", "w"), nullptr);
    EXPECT_EQ(dos::fopen("C:\\DIR", "r"), nullptr);

    support::write_file(c_root + "/LOG.TXT", "one\r\n");
    dos::FILE* file = dos::fopen("C:\\LOG.TXT", "a");
    ASSERT_NE(file, nullptr);
    // Reading from an append stream fails, but the stream stays usable: the line written next
    // lands after "one".
    EXPECT_EQ(dos::fgetc(file), -1);
    dos::fputs("two\n", file);
    EXPECT_EQ(dos::fclose(file), 0);
    EXPECT_EQ(support::read_file(c_root + "/LOG.TXT"), "one\r\ntwo\r\n");

    file = dos::fopen("C:\\LOG.TXT", "rt");
    ASSERT_NE(file, nullptr);
    // "rt" opens like "r", and the refused writes do not move the position, so the first character
    // read is still 'o'.
    EXPECT_EQ(dos::fputc('x', file), -1);
    EXPECT_EQ(dos::fwrite("x", 1, 1, file), 0u);
    EXPECT_EQ(dos::fgetc(file), 'o');
    dos::fclose(file);
}

TEST_F(StreamTest, NullAndClosedStreamsAreRefusedWithoutHarm)
{
    support::write_file(c_root + "/A.TXT", "a");
    dos::FILE* closed = dos::fopen("C:\\A.TXT", "r");
    ASSERT_NE(closed, nullptr);
    EXPECT_EQ(dos::fclose(closed), 0);
    char line[16];
    // The second value is the pointer fopen gave, kept past its fclose, so both rounds must give
    // the same answers. Most calls report failure, but feof and ferror answer 0, so a loop that
    // waits for feof alone would not end on such a stream.
    for (dos::FILE* stream : {static_cast<dos::FILE*>(nullptr), closed}) {
        EXPECT_EQ(dos::fclose(stream), -1);
        EXPECT_EQ(dos::fgetc(stream), -1);
        EXPECT_EQ(dos::fgets(line, sizeof line, stream), nullptr);
        EXPECT_EQ(dos::fread(line, 1, 1, stream), 0u);
        EXPECT_EQ(dos::fputc('x', stream), -1);
        EXPECT_EQ(dos::fputs("x", stream), -1);
        EXPECT_EQ(dos::fwrite("x", 1, 1, stream), 0u);
        EXPECT_EQ(dos::fprintf(stream, "%d", 1), -1);
        EXPECT_EQ(dos::fseek(stream, 0, 0), -1);
        EXPECT_EQ(dos::feof(stream), 0);
        EXPECT_EQ(dos::ferror(stream), 0);
    }
}

TEST_F(StreamTest, HandlesAndStreamsRunOutLikeDosAndComeBack)
{
    support::write_file(c_root + "/A.TXT", "a");
    std::vector<dos::FILE*> open;
    for (dos::FILE* file = dos::fopen("C:\\A.TXT", "r"); file != nullptr; file = dos::fopen("C:\\A.TXT", "r")) {
        open.push_back(file);
        // The limit stops the loop if fopen does not run out of handles.
        ASSERT_LT(open.size(), 100u);
    }
    EXPECT_EQ(open.size(), 15u);  // 20 handles, five taken by the standard devices
    // Streams and plain handles draw on the same supply, so open fails too while the fifteen
    // streams hold it. Closing them must give the handles back.
    EXPECT_EQ(dos::open("C:\\A.TXT", dos::open_read_only), -1);
    for (dos::FILE* file : open) {
        EXPECT_EQ(dos::fclose(file), 0);
    }
    const int handle = dos::open("C:\\A.TXT", dos::open_read_only);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(dos::close(handle), 0);
    EXPECT_EQ(dos::close(handle), -1);
}

TEST_F(StreamTest, ExitWritesOutOpenStreams)
{
    dos::FILE* file = dos::fopen("C:\\LAST.TXT", "w");
    ASSERT_NE(file, nullptr);
    dos::fputs("kept\n", file);
    // Here exit throws instead of ending the process, which lets the test look at the file
    // afterwards. The buffered line must be on disk with its CR LF by then, and the stream counts
    // as closed, so the fclose below is refused.
    EXPECT_THROW(dos::exit(3), host::exit_request);
    EXPECT_EQ(support::read_file(c_root + "/LAST.TXT"), "kept\r\n");
    EXPECT_EQ(dos::fclose(file), -1);
}

TEST_F(StreamTest, ResetDropsBufferedDataAndFreesEverySlot)
{
    std::vector<dos::FILE*> open;
    // Fifteen streams take every free handle, all on one name. Each text is far smaller than the
    // buffer, so it stays in memory until the reset.
    for (int i = 0; i < 15; ++i) {
        open.push_back(dos::fopen("C:\\DROPPED.TXT", "w"));
        ASSERT_NE(open.back(), nullptr);
        dos::fputs("never written", open.back());
    }
    ASSERT_EQ(dos::fopen("C:\\OTHER.TXT", "w"), nullptr);

    support::reset_machine();
    EXPECT_EQ(support::list_dir(c_root), std::vector<std::string>{});  // nor a temporary file
    // The pointers from before the reset are refused like any closed stream. C: is then mounted
    // again on the same folder, and a new file can be written there.
    EXPECT_EQ(dos::fclose(open.front()), -1);
    std::string error;
    ASSERT_TRUE(host::mount('C', c_root, -1, &error)) << error;
    EXPECT_EQ(write_stream("C:\\OTHER.TXT", "w", "x"), 0);
}

}  // namespace
