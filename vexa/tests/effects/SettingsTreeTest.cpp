/*
 * Checks how the settings tree is loaded from the file named in VEXA_SETTINGS_FILE and what
 * reaches the output on the way. Most tests start this executable again through runChild, with a
 * filter that selects a single report test, and then search the text it printed. VX_TREE_CHILD
 * tells that report test whether it runs in such a child or should skip. The last test calls
 * read_property_tree directly, which can be repeated within one process.
 */
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include <vexa/utils/Settings/TuningTree.h>

#include "support/TestData.h"

namespace {

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Resumes one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Runs this test program again with only the child report below and the given settings file
// (none when empty); the tree is loaded once per process, so each load needs a process.
std::string runChild(const std::string& settingsFile) {
    std::string cmd = "VX_TREE_CHILD=1 ";
    // An empty name has to remove the variable, not set it to an empty value, because the child
    // would otherwise inherit whatever the parent's environment holds. VX_TREE_CHILD still passes
    // through env.
    cmd += settingsFile.empty() ? "env -u VEXA_SETTINGS_FILE " : "VEXA_SETTINGS_FILE='" + settingsFile + "' ";
    // The process id is filled in here, by the parent. /proc/self/exe would instead be resolved in
    // the child processes and name the shell or env. Merging stderr into stdout lets the callers
    // search error lines as well.
    cmd += "/proc/" + std::to_string(getpid()) + "/exe --gtest_filter=SettingsTreeChild.Report 2>&1";
    std::string out;
    // If the pipe can't be opened the result is empty, and the callers then fail on the absent
    // "child:" line.
    if (FILE* pipe = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
        pclose(pipe);
    }
    return out;
}

TEST(SettingsTreeChild, Report) {
    if (!std::getenv("VX_TREE_CHILD")) GTEST_SKIP() << "runs only as a child of the settings tree tests";
    const auto& first = vexa::settings();
    // Constant and mutable access must reach one and the same tree; these repeated calls also give
    // a second load the chance to show up in the output.
    EXPECT_EQ(&first, &vexa::settings());
    EXPECT_EQ(&first, &vexa::settings_mutable());
    // size() counts top-level entries only: a tree with verbose_level and a nested a.b reports 2.
    std::cout << "child: verbose=" << vexa::verbose_level() << " key=" << first.get<std::string>("a.b", "none")
              << " size=" << first.size() << std::endl;
}

TEST(SettingsTree, UnsetVariableGivesEmptyTreeSilently) {
    const std::string out = runChild("");
    EXPECT_NE(out.find("child: verbose=0 key=none size=0"), std::string::npos) << out;
    EXPECT_EQ(count(out, "Settings read:"), 0) << out;
    EXPECT_EQ(count(out, "Error parsing"), 0) << out;
}

struct LoadCase {
    const char* name;
    const char* json;  // null: no file at the path
    const char* expect;
    bool error;
    bool verbose;  // the tree asks for verbosity
};

// A property tree keeps its values as text, so 2 and "2" read alike. "loud" falls back to level 0
// without an error and its entry stays (size=1), whereas a malformed file leaves nothing, not even
// the verbose_level before the break (size=0).
const LoadCase kLoadCases[] = {
    {"VerboseAsNumber", R"({"verbose_level": 2, "a": {"b": "x"}})", "child: verbose=2 key=x size=2", false, true},
    {"VerboseAsString", R"({"verbose_level": "2"})", "child: verbose=2 key=none size=1", false, true},
    {"VerboseNotANumber", R"({"verbose_level": "loud"})", "child: verbose=0 key=none size=1", false, false},
    {"Malformed", R"({"verbose_level": 2,)", "child: verbose=0 key=none size=0", true, false},
    {"MissingFile", nullptr, "child: verbose=0 key=none size=0", true, false},
};

class SettingsTreeLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(SettingsTreeLoad, LoadsOnceFromTheNamedFile) {
    const LoadCase& c = GetParam();
    vxtest::TempDir dir;
    const std::string path = (dir / "tuning.json").string();
    // Without JSON the path is still handed to the child, which covers a variable that names an
    // absent file.
    if (c.json) writeFile(path, c.json);
    const std::string out = runChild(path);
    EXPECT_NE(out.find(c.expect), std::string::npos) << out;
    // A debugging dump: only a tree that asks for verbosity shows it, once although the child
    // asks for the tree several times.
    EXPECT_EQ(count(out, "Settings read:"), c.verbose ? 1 : 0) << out;
    EXPECT_EQ(count(out, "Error parsing settings file \"" + path + "\": "), c.error ? 1 : 0) << out;
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsTreeLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(SettingsTree, ReadPropertyTree) {
    vxtest::TempDir dir;
    writeFile(dir / "ok.json", R"({"effect_timer": {"format": "%w"}})");
    writeFile(dir / "bad.json", "{ nope");

    testing::internal::CaptureStderr();
    // An empty name means that no file is wanted: the tree is empty and, unlike for an absent
    // file, nothing is printed.
    EXPECT_TRUE(vexa::read_property_tree("").empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(vexa::read_property_tree((dir / "ok.json").string()).get<std::string>("effect_timer.format"), "%w");

    for (const char* name : {"bad.json", "absent.json"}) {
        const std::string path = (dir / name).string();
        testing::internal::CaptureStderr();
        EXPECT_TRUE(vexa::read_property_tree(path).empty());
        const std::string err = testing::internal::GetCapturedStderr();
        // rfind with position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(err.rfind("Error parsing settings file \"" + path + "\": ", 0), 0u) << err;
        EXPECT_EQ(count(err, "\n"), 1) << err;
        // The reader's own message, without the file name repeated.
        EXPECT_EQ(count(err, path), 1) << err;
    }
}

}  // namespace
