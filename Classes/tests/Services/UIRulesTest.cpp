/*
 * Checks the tables that tie command marks to identifiers, modes and key strokes, and the rules
 * that hide a command, disable it or let it change the mode. The fixture tests write a rule file
 * into a temporary bundle and then question a service about it, while the shipped rules are read
 * from the source tree. Export and import are followed through the files in Documents and the
 * message each leaves, which the designer window displays. Environment and main bundle path are
 * process-wide, so they must be set before the service looks for its files.
 */
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include <QLabel>

#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXUIConfiguratorWindowController.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"

namespace fs = std::filesystem;

namespace {

// The AppKit modifier bits 17, 19 and 20, written out so that the expected key strokes do not
// depend on the constants of the code under test.
constexpr uint64_t kShift = 0x20000, kOption = 0x80000, kCommand = 0x100000;

// A service with the given rules and a Documents folder of its own.
struct RulesFixture : ::testing::Test {
    fs::path home;
    // The process id keeps test programs running side by side apart, and leftovers are deleted
    // first because an old export or import file would change the results. HOME is redirected so
    // that Documents resolves to the temporary folder and not to the user's own.
    void SetUp() override {
        home = fs::path(::testing::TempDir()) / ("uirules-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home / "Documents");
        fs::create_directories(home / "bundle" / "Resources");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        ns::Bundle::setMainBundlePath((home / "bundle").string());
    }
    // The bundle path is cleared before its folder goes, so that later tests do not look for
    // resources in a deleted place.
    void TearDown() override {
        ns::Bundle::setMainBundlePath({});
        fs::remove_all(home);
    }
    // Needs the folders made by SetUp. The assertion is fatal only to this helper: after a failure
    // the calling test carries on without a rule file.
    void shipRules(const ns::Dictionary& rules) {
        ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(
            rules, (home / "bundle" / "Resources" / "vxuiC18.plist").string(), true));
    }
    fs::path documents() const { return home / "Documents"; }
};

}  // namespace

TEST(UITables, CountsRangesAndExactModifiers) {
    auto ids = VXUIConst::uiIdDict();
    // Marks 100 to 243 are 144 numbers; without 203 there are 143, and the -1 entry brings the
    // count back to 144.
    EXPECT_EQ(ids.size(), 144u);
    EXPECT_EQ(ids.at(-1), "VXUIIdNotFound");
    EXPECT_FALSE(ids.count(203));
    for (const auto& [mark, name] : ids) {
        if (mark != -1) {
            EXPECT_TRUE(mark >= 100 && mark <= 243) << mark;
        }
        EXPECT_EQ(name.rfind("VXUIId", 0), 0u) << name;
    }
    // Names must be unique because the service also looks up marks by identifier; two marks
    // sharing a name could not be told apart.
    std::set<std::string> unique;
    for (const auto& [mark, name] : ids) unique.insert(name);
    EXPECT_EQ(unique.size(), ids.size());
    // Identifiers are matched as plain strings, so this exact spelling is part of the key.
    EXPECT_EQ(ids.at(221), "VXUIIdChangeBrushSoftnes");
    EXPECT_EQ(VXUIConst::hotKeyDict().size(), 27u);
    EXPECT_EQ(VXUIConst::modeDict().size(), 23u);
    EXPECT_EQ(VXUIConst::uiIdDict(), ids);

    VXUserInterfaceService s;
    // Modifiers must match exactly: plain b is 106, Command-b is 114, and b with Shift or Option
    // is nothing. Shift-bracket is found both as the brace and as the bracket with Shift. Codes 3
    // and 13, Enter and Return, share one mark.
    struct Case { uint16_t code; uint64_t flags; VXUIMark mark; } cases[] = {
        {'b', 0, 106}, {'b', kCommand, 114}, {'b', kShift, -1}, {'b', kOption, -1},
        {'z', kCommand, 134}, {'z', kCommand | kShift, 135}, {'[', kCommand, -1}, {']', kCommand, -1},
        {'[', 0, 176}, {'{', kShift, 178}, {'[', kShift, 178}, {'}', kShift, 177}, {3, 0, 192},
        {13, 0, 192}, {27, 0, 193}, {127, kCommand, 167}, {'q', 0, -1}, {'=', kCommand, 116},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.markForUnicodeValues(VXMakeUnicodeValues(c.code, c.flags)), c.mark) << c.code << " " << c.flags;
}

TEST(UITables, ConversionsAndDisplayNames) {
    VXUserInterfaceService s;
    // The name is built from the identifier by dropping the prefix and parting the words; a run of
    // capitals such as HDR stays together.
    EXPECT_EQ(s.uiidPresent(108), "Create HDR");
    EXPECT_EQ(s.uiidPresent(116), "Zoom In");
    EXPECT_EQ(s.uiidPresent(155), "Layers Merge Visible");
    // 203 is the gap in the table and gives an empty name, not an error.
    EXPECT_EQ(s.uiidPresent(203), "");
    EXPECT_EQ(s.modePresent(VXModeBrush), "Brush");
    EXPECT_EQ(s.modePresent(VXModeVingette), "Vingette");
    EXPECT_EQ(s.identifierForMark(108), "VXUIIdCreateHDR");
    // 99 and 244 lie just outside the marks in use, at either end.
    EXPECT_FALSE(s.identifierForMark(99));
    EXPECT_FALSE(s.identifierForMark(244));
    EXPECT_EQ(s.markForIdentifier(std::string("VXUIIdZoomFit")), 119);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(s.markForIdentifier(std::string("VXUIIdNoSuchThing")), -1);
    EXPECT_EQ(s.markForIdentifier(std::nullopt), -1);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("VXUIIdNoSuchThing has no command mark"), std::string::npos) << log;
    EXPECT_NE(log.find("a control without an identifier has no command mark"), std::string::npos) << log;

    EXPECT_EQ(VXUserInterfaceService::sharedMarkResolver()->markForIdentifier("VXUIIdCreateHDR"), 108);
    ns::MenuItem item;
    // An item with no identifier yet has no mark; the same item resolves as soon as one is set.
    EXPECT_EQ(VXUserInterfaceService::markForUserInterfaceElement(&item), -1);
    item.setIdentifier("VXUIIdUndo");
    EXPECT_EQ(VXUserInterfaceService::markForUserInterfaceElement(&item), 134);
}

TEST_F(RulesFixture, RuleFlagsCombineAsDocumented) {
    // Rules nest as command identifier, then mode name, then numbered flag. The number 1 under
    // VXModeErase is deliberate input, to show that a flag need not be a boolean.
    shipRules({
        {"VXUIIdSelectBrush", ns::Dictionary{{"VXModeHand", ns::Dictionary{{"1.hidden", true}, {"2.disable", false}}},
                                             {"VXModeCrop", ns::Dictionary{{"3.changeMode", true}}},
                                             {"VXModeNoSuchMode", ns::Dictionary{{"2.disable", true}}},
                                             {"VXModeErase", ns::Dictionary{{"2.disable", 1}}}}},
    });
    VXUserInterfaceService s;
    struct Case { VXUIMark mark; uint64_t mode; bool hidden, enabled, changeMode; } cases[] = {
        {106, VXModeHand, true, false, false},   // hidden wins over "not disabled"
        {106, VXModeCrop, false, true, true},    // only the mode change
        {106, VXModeErase, false, false, false}, // a number serves as the flag
        {106, VXModeBrush, false, true, false},  // no rule for the mode
        {106, 8, false, true, false},            // not a mode: the stray rule is never read
        {107, VXModeHand, false, true, false},   // no rule for the command
        {-1, VXModeHand, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.hidden(c.mark, c.mode), c.hidden) << c.mark << "/" << c.mode;
        EXPECT_EQ(s.enabled(c.mark, c.mode), c.enabled) << c.mark << "/" << c.mode;
        EXPECT_EQ(s.changedMode(c.mark, c.mode), c.changeMode) << c.mark << "/" << c.mode;
    }
    // The mark for "not found" has no behavior at all, which is why the table above expects it to
    // be disabled yet not hidden.
    EXPECT_EQ(s.behaviorForMark(-1, VXModeHand), nullptr);
    // Two calls give two objects, so behaviors cannot be compared by address.
    EXPECT_NE(s.behaviorForMark(106, VXModeHand), s.behaviorForMark(106, VXModeHand));
    // The key stroke is first turned into a mark, here 106, and then judged by the rule for that
    // mark.
    EXPECT_TRUE(s.hiddenForUnicodeValues(VXMakeUnicodeValues('b', 0), VXModeHand));
    EXPECT_FALSE(s.enabledForUnicodeValues(VXMakeUnicodeValues('b', kShift), VXModeBrush));  // no mark
}

TEST_F(RulesFixture, MissingResourceIsLookedForAgain) {
    VXUserInterfaceService s;
    EXPECT_EQ(s.rules(), nullptr);
    // With no rules loaded, a command counts as enabled.
    EXPECT_TRUE(s.enabled(VXUIIdSelectBrush, VXModeHand));
    shipRules({{"VXUIIdSelectBrush", ns::Dictionary{{"VXModeHand", ns::Dictionary{{"2.disable", true}}}}}});
    // The same service finds the file now, so a failed load is not remembered and need not be
    // retried by hand.
    EXPECT_FALSE(s.enabled(VXUIIdSelectBrush, VXModeHand));
}

TEST_F(RulesFixture, ExportWithoutRulesThenImportOfTheExportFormat) {
    VXUserInterfaceService s;
    s.exportRules();
    const fs::path out = documents() / "c18export.plist";
    EXPECT_EQ(s.exportImportMessage(), "export to " + out.string() + " -> SUCCESS");
    auto exported = ns::PropertyListSerialization::propertyListWithContentsOfFile(out.string());
    ASSERT_TRUE(exported && exported->asDictionary());
    const ns::Dictionary& d = *exported->asDictionary();
    // Only the mode and identifier lists are written while no rules exist; a ruleList joins them
    // once there are some.
    EXPECT_EQ(d.size(), 2u);
    EXPECT_EQ(ns::find(d, "modeList")->asDictionary()->size(), 23u);
    EXPECT_EQ(ns::find(*ns::find(d, "modeList")->asDictionary(), "VXModeHDRMerge")->integerValue(), 200);
    EXPECT_EQ(ns::find(d, "uiidList")->asDictionary()->size(), 144u);
    EXPECT_EQ(ns::find(*ns::find(d, "uiidList")->asDictionary(), "VXUIIdCreateHDR")->integerValue(), 108);

    // Missing import file: an error, the rules untouched.
    s.importRules();
    const fs::path in = documents() / "c18import.plist";
    // The message is compared word for word, so a change to its text must be made here as well.
    EXPECT_EQ(s.exportImportMessage(), "import from to " + in.string() + " -> ERROR");

    // The export format imported: no identifier matches, so every command is default.
    shipRules({{"VXUIIdSelectBrush", ns::Dictionary{{"VXModeHand", ns::Dictionary{{"2.disable", true}}}}}});
    // Exports a second time, now with rules present, and overwrites the first file. The next check
    // proves that the rule is in force before the import replaces it.
    s.exportRules();
    EXPECT_FALSE(s.enabled(VXUIIdSelectBrush, VXModeHand));
    // Export and import use different file names, so an export takes effect only when it is copied
    // across like this.
    fs::copy_file(out, in);
    s.importRules();
    EXPECT_EQ(s.exportImportMessage(), "import from to " + in.string() + " -> SUCCESS");
    std::set<std::string> keys;
    // The import replaces the rules whole: the top-level keys are now the three list names, where
    // command identifiers would be needed for a match.
    for (const auto& [k, v] : *s.rules()) keys.insert(k);
    EXPECT_EQ(keys, (std::set<std::string>{"modeList", "uiidList", "ruleList"}));
    EXPECT_TRUE(s.enabled(VXUIIdSelectBrush, VXModeHand));
    EXPECT_TRUE(fs::exists(documents() / "vxuiC18.plist"));
}

// The shipped rules hold what the rest of the application relies on.
TEST(ShippedRules, PerModeRequirements) {
    ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
    VXUserInterfaceService s;
    // Fatal, because without rules commands count as enabled and the checks below would fail for a
    // misleading reason.
    ASSERT_NE(s.rules(), nullptr);
    // Commands that must stay disabled in four modes, among them 200, which is VXModeHDRMerge.
    auto editing = {116, 134, 135, 148, 154, 167, 175, 187, 208, 239};
    for (uint64_t mode : {0, 99, 100, 200})
        for (VXUIMark m : editing) EXPECT_FALSE(s.enabled(m, mode)) << m << " in " << mode;
    for (VXUIMark m : {108, 109, 192, 193}) EXPECT_TRUE(s.enabled(m, VXModeHDRMerge)) << m;
    EXPECT_FALSE(s.enabled(VXUIIdCreateHDR, VXModeHand));
    EXPECT_FALSE(s.hidden(VXUIIdBatch, VXModeLoad));
    // Batch processing is one of the start screen's own offers.
    EXPECT_TRUE(s.enabled(VXUIIdBatch, VXModeLoad));
    EXPECT_FALSE(s.enabled(VXUIIdBatch, VXModeHDRMerge));
    EXPECT_TRUE(s.enabled(VXUIIdOpenDocument, VXModeUnknown));
    // Checked in both directions: sharing is enabled in the brush and hand modes and disabled in
    // every other mode of the table.
    for (const auto& [mode, name] : VXUIConst::modeDict())
        EXPECT_EQ(s.enabled(VXUIIdShare, mode), mode == VXModeBrush || mode == VXModeHand) << name;
    // These nine commands change the mode in exactly the modes 1001 to 1009. The loop after this
    // one covers the converse for the whole command table: no command does so in another mode.
    for (const auto& [mode, name] : VXUIConst::modeDict())
        for (VXUIMark m : {100, 101, 102, 103, 104, 105, 106, 107, 111})
            EXPECT_EQ(s.changedMode(m, mode), mode >= 1001 && mode <= 1009) << m << " in " << name;
    for (const auto& [mark, id] : VXUIConst::uiIdDict())
        for (const auto& [mode, name] : VXUIConst::modeDict())
            if (s.changedMode(mark, mode)) {
                EXPECT_TRUE(mode >= 1001 && mode <= 1009) << id << " " << name;
            }
    for (VXUIMark m : {175, 176, 177, 178}) EXPECT_TRUE(s.enabled(m, VXModeHand)) << m;
    // This test has no fixture, so it must clear the process-wide bundle path itself.
    ns::Bundle::setMainBundlePath({});
}

TEST_F(RulesFixture, DesignerWindowShowsTheLastResult) {
    VXUserInterfaceService s;
    VXUIConfiguratorWindowController window(s);
    // The fresh Documents folder holds no import file, so the first result is an error; the export
    // that follows must replace that text in the label.
    window.onImport();
    EXPECT_EQ(window.messageLabel()->text().toStdString(),
              "import from to " + (documents() / "c18import.plist").string() + " -> ERROR");
    window.onExport();
    EXPECT_EQ(window.messageLabel()->text().toStdString(),
              "export to " + (documents() / "c18export.plist").string() + " -> SUCCESS");
}
