// Symbolic links that lead nowhere DOS can reach (dangling, or out of the
// drive), standing where the installer writes each of its files: each is
// replaced as an entry, the installation goes through, and nothing outside
// the drive is touched.
#include <filesystem>

#include "testing/e2e_fixture.h"

namespace {

namespace fs = std::filesystem;

enum class link_kind { none, dangling, outside };

struct layout {
    const char* name;
    link_kind installed;  // every file the installation writes in C:\QN
    link_kind autoexec;   // C:\AUTOEXEC.BAT (none: a file of the user's)
    link_kind backup;     // C:\AUTOEXEC.QN and the temporary ~~~QN~~~.TMP
};

const layout layouts[] = {
    {"dangling_links", link_kind::dangling, link_kind::dangling, link_kind::none},
    {"links_out_of_the_drive", link_kind::outside, link_kind::outside, link_kind::none},
    {"dangling_links_beside_an_autoexec_bat", link_kind::dangling, link_kind::none, link_kind::dangling},
    {"links_out_beside_an_autoexec_bat", link_kind::outside, link_kind::none, link_kind::outside},
};

// The names the installation writes in its directory: the copies (the
// packed ones go again after extraction), the members and the product files.
std::vector<std::string> installed_names()
{
    std::vector<std::string> names(std::begin(plain_names), std::end(plain_names));
    names.insert(names.end(), std::begin(packed_names), std::end(packed_names));
    for (const auto& [packed, m] : demo_members()) {
        names.push_back(m.name);
    }
    for (const char* name : {"QN.BAT", "QUINTREL.DAT", "CONFIG.QN"}) {
        names.push_back(name);
    }
    return names;
}

class links_in_the_way : public ::testing::TestWithParam<layout> {
protected:
    std::string a = support::make_temp_dir("links-a");
    std::string c = support::make_temp_dir("links-c");
    std::string outside = support::make_temp_dir("links-outside");
    std::string work = support::make_temp_dir("links-run");
    tree outside_before;

    void put_link(link_kind kind, const std::string& folder, const std::string& name)
    {
        if (kind == link_kind::dangling) {
            fs::create_symlink("GONE/" + name, folder + "/" + name);
        } else if (kind == link_kind::outside) {
            support::write_file(outside + "/" + name, "outside " + name);
            fs::create_symlink(outside + "/" + name, folder + "/" + name);
        }
    }
};

TEST_P(links_in_the_way, are_replaced_and_the_installation_goes_through)
{
    const layout& l = GetParam();
    copy_tree(DEMO_DIR, a);
    fs::create_directory(c + "/QN");
    for (const std::string& name : installed_names()) {
        put_link(l.installed, c + "/QN", name);
    }
    if (l.autoexec == link_kind::none) {
        support::write_file(c + "/AUTOEXEC.BAT", dos_text("PATH C:\\DOS\n"));
    }
    put_link(l.autoexec, c, "AUTOEXEC.BAT");
    put_link(l.backup, c, "AUTOEXEC.QN");
    put_link(l.backup, c, "~~~QN~~~.TMP");
    outside_before = read_tree(outside);

    support::run_result r = support::run_program({QNINST_BINARY, "--headless", "--mount", "A=" + a, "--mount", "C=" + c,
                                                  "--autoexec", "yes", "--boot-drive", "c"},
                                                 "", work);
    EXPECT_EQ(r.code, 0) << r.err;

    tree expected;
    add_installation(expected, "QN");
    if (l.autoexec == link_kind::none) {
        expected["AUTOEXEC.BAT"] = dos_text("PATH C:\\QN;C:\\DOS\nQN.BAT");
        expected["AUTOEXEC.QN"] = dos_text("PATH C:\\DOS\n");
    } else {
        // No AUTOEXEC.BAT that DOS could read: a new one.
        expected["AUTOEXEC.BAT"] = dos_text("PATH C:\\QN\nPROMPT $p$g\nQN.BAT");
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(c)) {
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
    }
    EXPECT_EQ(read_tree(c), expected);
    EXPECT_EQ(read_tree(outside), outside_before);
}

INSTANTIATE_TEST_SUITE_P(installer, links_in_the_way, ::testing::ValuesIn(layouts),
                         [](const ::testing::TestParamInfo<layout>& p) { return std::string(p.param.name); });

}  // namespace
