// copy_file, its progress bars and the copy pass over the distribution.
#include <algorithm>
#include <cstring>
#include <vector>

#include "distribution.h"
#include "install/copy_pass.h"
#include "shared/buffers.h"
#include "testing/installer_fixture.h"

namespace {

std::vector<std::int32_t> progress_calls;
std::vector<std::int32_t> progress_totals;

void count_progress(std::int32_t done, std::int32_t total)
{
    progress_calls.push_back(done);
    progress_totals.push_back(total);
}

class copy_test : public installer_test {
protected:
    void SetUp() override
    {
        installer_test::SetUp();
        progress_calls.clear();
        progress_totals.clear();
    }

    std::int16_t copy(const std::string& source, const std::string& destination)
    {
        return copy_file(source.c_str(), destination.c_str(), copy_buffer, copy_buffer_size, count_progress);
    }
};

// Sizes around the chunk: the callback runs after every chunk and once more
// after the final empty read.
TEST_F(copy_test, copies_bytes_and_time_with_a_callback_per_chunk)
{
    struct size_case {
        std::size_t size;
        std::vector<std::int32_t> calls;
    };
    const size_case cases[] = {
        {0, {0}}, {1, {1, 1}}, {9999, {9999, 9999}}, {10000, {10000, 10000}}, {25001, {10000, 20000, 25001, 25001}},
    };
    for (const size_case& c : cases) {
        progress_calls.clear();
        progress_totals.clear();
        std::string bytes = fixture_bytes(c.size, static_cast<int>(c.size));
        support::write_file(a_dir + "/SOURCE", bytes);
        ASSERT_TRUE(stamp_file("A:\\SOURCE", fixture_stamp(7)));
        EXPECT_EQ(copy("A:\\SOURCE", "C:\\COPY"), copy_ok) << c.size;
        EXPECT_EQ(support::read_file(c_dir + "/COPY"), bytes) << c.size;
        EXPECT_EQ(stamp_of("C:\\COPY"), fixture_stamp(7)) << c.size;
        EXPECT_EQ(progress_calls, c.calls) << c.size;
        EXPECT_EQ(progress_totals, std::vector<std::int32_t>(c.calls.size(), static_cast<std::int32_t>(c.size)))
            << c.size;
    }
}

TEST_F(copy_test, existing_destination_is_replaced)
{
    support::write_file(a_dir + "/SOURCE", "new");
    support::write_file(c_dir + "/COPY", "an older and longer file");
    EXPECT_EQ(copy("A:\\SOURCE", "C:\\COPY"), copy_ok);
    EXPECT_EQ(support::read_file(c_dir + "/COPY"), "new");
}

TEST_F(copy_test, missing_source_gives_1_and_creates_nothing)
{
    EXPECT_EQ(copy("A:\\NOTES", "C:\\NOTES"), copy_no_source);
    EXPECT_TRUE(support::list_dir(c_dir).empty());
    EXPECT_TRUE(progress_calls.empty());
}

TEST_F(copy_test, destination_that_cannot_be_created_gives_2)
{
    support::write_file(a_dir + "/SOURCE", "bytes");
    EXPECT_EQ(copy("A:\\SOURCE", "C:\\NODIR\\COPY"), copy_no_destination);
    EXPECT_EQ(copy("A:\\SOURCE", "Q:\\COPY"), copy_no_destination);
    EXPECT_TRUE(progress_calls.empty());
}

// A read-only destination can neither be deleted nor opened for writing:
// the copy fails and the old file stays as it was.
TEST_F(copy_test, read_only_destination_gives_2_and_is_left_alone)
{
    support::write_file(a_dir + "/SOURCE", "new bytes");
    ASSERT_TRUE(make_read_only_file("C:\\COPY", "old"));
    EXPECT_EQ(copy("A:\\SOURCE", "C:\\COPY"), copy_no_destination);
    EXPECT_EQ(support::read_file(c_dir + "/COPY"), "old");
}

// A copy that fails, whatever the reason, leaves a destination that was
// there exactly as it was: the new bytes never replace it in part.
TEST_F(copy_test, failed_copy_keeps_the_old_destination_whole)
{
    std::string small = support::make_temp_dir("install-small");
    mount('D', small, 3000);
    const std::string old_bytes = fixture_bytes(2000, 9);
    support::write_file(a_dir + "/SOURCE", fixture_bytes(25000, 2));
    support::write_file(small + "/COPY", old_bytes);
    support::write_file(c_dir + "/COPY", old_bytes);
    // Short write: the drive takes 3000 bytes more, the copy needs 25000.
    EXPECT_EQ(copy("A:\\SOURCE", "D:\\COPY"), copy_short_write);
    EXPECT_EQ(support::list_dir(small), std::vector<std::string>{"COPY"});
    EXPECT_TRUE(support::read_file(small + "/COPY") == old_bytes) << "after a short write";
    // No handle left for the destination once the source is open.
    std::vector<int> taken;
    for (int h; (h = dos::open("A:\\SOURCE", dos::open_read_only | dos::open_binary)) >= 0;) {
        taken.push_back(h);
    }
    ASSERT_FALSE(taken.empty());
    dos::close(taken.back());
    taken.pop_back();
    EXPECT_EQ(copy("A:\\SOURCE", "C:\\COPY"), copy_no_destination);
    for (int h : taken) {
        dos::close(h);
    }
    EXPECT_TRUE(support::read_file(c_dir + "/COPY") == old_bytes) << "after a failed open";
}

// A drive that fills up during the copy: a short write, and no partial
// file left behind.
TEST_F(copy_test, full_drive_gives_3_and_leaves_no_partial_file)
{
    std::string small = support::make_temp_dir("install-small");
    mount('D', small, 15000);
    support::write_file(a_dir + "/FIRST", fixture_bytes(6000, 1));
    support::write_file(a_dir + "/SECOND", fixture_bytes(25000, 2));
    EXPECT_EQ(copy("A:\\FIRST", "D:\\FIRST"), copy_ok);
    progress_calls.clear();
    EXPECT_EQ(copy("A:\\SECOND", "D:\\SECOND"), copy_short_write);
    EXPECT_EQ(support::list_dir(small), std::vector<std::string>{"FIRST"});
    EXPECT_EQ(support::read_file(small + "/FIRST"), fixture_bytes(6000, 1));
    // The chunk that did not fit was not counted.
    EXPECT_EQ(progress_calls, std::vector<std::int32_t>{});
}

// Every path closes what it opened: many failed copies in a row leave the
// DOS layer's handles free for the next copy.
TEST_F(copy_test, every_path_closes_its_handles)
{
    std::string small = support::make_temp_dir("install-small");
    mount('D', small, 1000);
    support::write_file(a_dir + "/SOURCE", fixture_bytes(5000, 3));
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(copy("A:\\MISSING", "C:\\COPY"), copy_no_source);
        ASSERT_EQ(copy("A:\\SOURCE", "C:\\NODIR\\COPY"), copy_no_destination);
        ASSERT_EQ(copy("A:\\SOURCE", "D:\\COPY"), copy_short_write);
        ASSERT_EQ(copy("A:\\SOURCE", "C:\\COPY"), copy_ok);
    }
    EXPECT_EQ(dos::unlink("A:\\SOURCE"), 0);
    EXPECT_EQ(dos::unlink("C:\\COPY"), 0);
}

// The bar's right edge for done of total, over a light-grey inside.
TEST_F(copy_test, progress_bars_end_at_the_share_done)
{
    open_screen();
    struct bar_case {
        std::int32_t done, total;
        int right;
    };
    const bar_case cases[] = {
        {0, 0, 141},
        {0, 1, 141},
        {5000, 10000, 342},
        {10000, 10000, 544},
        {1, 403, 142},
        {230426, 230426, 544},
        {115213, 230426, 342},
        {6000000, 8000000, 443},
        {8000000, 8000000, 544},
        {2000000000, 2100000000, 524},
        // More done than the total (a file that grew while it was copied):
        // the bar stops at its frame.
        {300000, 230426, 544},
    };
    for (const bar_case& c : cases) {
        gfx::setfillstyle(gfx::SOLID_FILL, light_grey);
        gfx::bar(141, 251, 544, 259);
        gfx::bar(141, 266, 544, 274);
        install_bytes_done = 0;
        install_total_bytes = c.total;
        draw_copy_progress(c.done, c.total);
        if (c.total == 0) {
            // Made 1, so that nothing divides by zero.
            EXPECT_EQ(install_total_bytes, 1);
        }
        screen_image screen = current_screen();
        EXPECT_EQ(colour_span(screen, blue, 130, 251, 639, 259), std::make_pair(141, c.right)) << c.done;
        EXPECT_EQ(colour_span(screen, blue, 130, 266, 639, 274), std::make_pair(141, c.right)) << c.done;
        EXPECT_EQ(colour_span(screen, blue, 130, 245, 560, 250).first, -1);
        EXPECT_EQ(colour_span(screen, blue, 130, 260, 560, 265).first, -1);
    }
}

class copy_pass_test : public installer_test {
protected:
    void SetUp() override
    {
        installer_test::SetUp();
        write_distribution(a_dir, "A:");
        open_screen();
        std::strcpy(choices.source_path, "A:\\");
        std::strcpy(choices.target_path, "C:\\QN");
        ASSERT_EQ(dos::mkdir("C:\\QN"), 0);
    }
};

TEST_F(copy_pass_test, copies_the_eleven_files_with_their_time_and_fills_both_bars)
{
    EXPECT_EQ(run_copy_pass(&choices), 0);
    EXPECT_EQ(install_total_bytes, 230426);
    for (int row = 0; row < install_table_rows; ++row) {
        std::string name = install_table[row];
        EXPECT_EQ(support::read_file(c_dir + "/QN/" + name), fixture_bytes(fixture_size(row), row)) << name;
        EXPECT_EQ(stamp_of("C:\\QN\\" + name), fixture_stamp(row)) << name;
    }
    screen_image screen = current_screen();
    // The Total bar is full though the files are far smaller than the scale.
    EXPECT_EQ(colour_span(screen, blue, 130, 266, 560, 274), std::make_pair(141, 544));
    EXPECT_EQ(colour_span(screen, blue, 130, 251, 560, 259), std::make_pair(141, 544));
    // Frames, labels and the sunken tray.
    EXPECT_EQ(screen.at(140, 250), red);
    EXPECT_EQ(screen.at(545, 275), red);
    EXPECT_EQ(screen.at(80, 240), dark_grey);
    EXPECT_EQ(screen.at(560, 284), white);
    // A row per file, 15 pixels apart: "Installing ", the destination in
    // blue, " ... Done.".
    std::vector<screen_text> texts = {{100, 251, "File", black, light_grey}, {92, 266, "Total", black, light_grey}};
    for (int row = 0; row < install_table_rows; ++row) {
        const std::string destination = std::string("C:\\QN\\") + install_table[row];
        const int y = 60 + 15 * row;
        texts.push_back({50, y, "Installing ", black, light_grey});
        texts.push_back({138, y, destination, blue, light_grey});
        texts.push_back({138 + 8 * static_cast<int>(destination.size()), y, " ... Done.", black, light_grey});
    }
    EXPECT_TRUE(shows_texts(screen, texts));
    EXPECT_EQ(colour_span(screen, black, 40, 60 + 15 * install_table_rows, 600, 239).first, -1) << "no more rows";
    // Eleven one-second pauses.
    EXPECT_GE(host::now_ms(), 11000u);
}

TEST_F(copy_pass_test, one_backslash_between_directory_and_name)
{
    ASSERT_EQ(dos::mkdir("A:\\DIST"), 0);
    write_distribution(a_dir + "/DIST", "A:\\DIST");
    std::strcpy(choices.source_path, "A:\\DIST");
    std::strcpy(choices.target_path, "C:\\");
    EXPECT_EQ(run_copy_pass(&choices), 0);
    EXPECT_EQ(support::read_file(c_dir + "/NOTES"), fixture_bytes(fixture_size(0), 0));
    EXPECT_TRUE(shows_text(current_screen(), 138, 60, "C:\\NOTES", blue, light_grey));
}

// A failure on a later row: "Error" on that row, the box naming the file,
// the earlier copies kept and no partial file.
TEST_F(copy_pass_test, failure_on_a_row_stops_the_pass_with_its_message)
{
    support::write_file(a_dir + "/SEEKER.EX_", fixture_bytes(50000, 7));
    std::string small = support::make_temp_dir("install-small");
    mount('D', small, 60000);
    std::strcpy(choices.target_path, "D:\\");
    std::string shot = shot_path("copy-failed");
    script("wait 30000\nshot " + shot + "\nkey {Enter}\n");
    EXPECT_EQ(run_copy_pass(&choices), 1);
    screen_image screen = current_screen();
    EXPECT_TRUE(box_says(read_shot(shot), "Unable to copy [SEEKER.EX_]"));
    std::vector<std::string> kept;
    for (int row = 0; row < 7; ++row) {
        kept.push_back(install_table[row]);
        EXPECT_EQ(support::read_file(small + "/" + install_table[row]), fixture_bytes(fixture_size(row), row));
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(support::list_dir(small), kept);
    // Row 7 at y 165: "Installing D:\SEEKER.EX_ ... " and "Error" in red.
    EXPECT_TRUE(shows_text(screen, 138, 165, "D:\\SEEKER.EX_", blue, light_grey));
    EXPECT_TRUE(shows_text(screen, 282, 165, "Error", red, light_grey));
    EXPECT_EQ(colour_span(screen, black, 50, 180, 560, 230).first, -1);
}

// The last row failing: the Total bar stays where the counted bytes put it.
TEST_F(copy_pass_test, failure_on_the_last_row_leaves_the_total_bar_short)
{
    ASSERT_EQ(dos::unlink("A:\\CHANGES.NE_"), 0);
    script("wait 30000\nkey {Enter}\n");
    EXPECT_EQ(run_copy_pass(&choices), 1);
    std::int32_t before_last = 0;
    for (int row = 0; row < install_table_rows - 1; ++row) {
        before_last += static_cast<std::int32_t>(fixture_size(row));
    }
    int right = 141 + 403 * before_last / 230426;
    EXPECT_EQ(colour_span(current_screen(), blue, 130, 266, 560, 274), std::make_pair(141, right));
    EXPECT_LT(right, 544);
}

// A wrong source: row 0 fails at once, both bars stay empty, and the whole
// program ends with 1, prints nothing and leaves the box's text on the
// closing text screen.
TEST_F(installer_test, missing_source_names_notes_and_ends_with_1)
{
    std::string shot = shot_path("no-source");
    EXPECT_EQ(run_installer("key I{Enter}\nwait 3000\nshot " + shot + "\nkey {Enter}\n"), 1);
    EXPECT_EQ(console, "");
    // The closing text screen holds the box's text alone.
    EXPECT_EQ(host::closing_text_rows(), std::vector<std::string>{"Unable to copy [NOTES]"});
    screen_image screen = current_screen();
    screen_image box = read_shot(shot);
    EXPECT_TRUE(box_says(box, "Unable to copy [NOTES]"));
    EXPECT_EQ(colour_span(box, blue, 141, 251, 544, 259).first, -1);
    EXPECT_EQ(colour_span(box, blue, 141, 266, 544, 274).first, -1);
    EXPECT_TRUE(shows_text(screen, 138, 60, "C:\\QN\\NOTES", blue, light_grey));
    EXPECT_TRUE(shows_text(screen, 266, 60, "Error", red, light_grey));
    EXPECT_TRUE(support::list_dir(c_dir + "/QN").empty());
}

TEST(whole_program, full_drive_during_the_copy_ends_with_1_and_prints_nothing)
{
    std::string a = support::make_temp_dir("full-a");
    std::string c = support::make_temp_dir("full-c");
    for (int row = 0; row < install_table_rows; ++row) {
        support::write_file(a + "/" + install_table[row], fixture_bytes(row == 5 ? 30000 : 1000, row));
    }
    support::run_result r =
        run_qninst({"--mount", "A=" + a, "--mount", "C=" + c + ",free=20", "--keys", "I{Enter}{Enter}"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out, "");
    std::vector<std::string> kept;
    for (int row = 0; row < 5; ++row) {
        kept.push_back(install_table[row]);
        EXPECT_EQ(support::read_file(c + "/QN/" + install_table[row]), fixture_bytes(1000, row));
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(support::list_dir(c + "/QN"), kept);
}

}  // namespace
