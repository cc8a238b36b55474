/*
 * Runs preset groups and the zip helper against real files in scoped folders. The group tests lay
 * down property lists, presets and packs, call VXPresetGroup, then look both at the objects
 * returned and at what stands on disk, since renewed identifiers must be saved and unwanted files
 * must not be there. The archive tests need no preset resources and therefore use no fixture. The
 * last test steps a manual clock to see a folder change reach an observer.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/URL.h"
#include "VXCore/Helpers/VXZipArchiveHelper.h"
#include "VXCore/Model/Entities/VXPreset.h"
#include "VXCore/Model/Entities/VXPresetGroup.h"
#include "VXCore/tests/support/PresetSupport.h"

using namespace vxtest;

namespace {

class PresetGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!installPresetResources(folders_)) GTEST_SKIP() << "VX_SOURCE_DIR is not set";
    }
    fs::path presets() const { return fs::path(VXPresetGroup::containerPresetsFolder()); }
    void writeBundleGroups(const ns::Array& groups) { writePlist(folders_.resources() / "BundlePresetGroupInfo.plist", groups); }
    // Equal uuids give equal text, which lets a test compare a file with presetText() to show that
    // it was left as it was.
    static std::string presetText(const std::string& uuid) {
        std::string out;
        const auto data = ns::PropertyListSerialization::dataWithPropertyList(
            ns::Dictionary{{"uuid", uuid}, {"AdjustmentLayers", ns::Array{}}});
        return std::string(data->begin(), data->end());
    }

    ScopedUserFolders folders_;
};

}  // namespace

TEST_F(PresetGroupTest, CustomComesFirstAndBundleGroupsNumberTheirList) {
    writeBundleGroups({ns::Dictionary{{"Identifier", "Basics"},
                                      {"Name", "Basic Looks"},
                                      {"PresetsIdentifier", ns::Array{"A", "B", "C"}},
                                      {"Editable", false}}});
    writeText(folders_.resources() / "Presets" / "Basics" / "A.vrp", presetText("UA"));
    // B is listed but has no file. Loading yields two presets whose priorities are their places in
    // the list, 0 and 2, not 0 and 1, while filenames() still counts three.
    writeText(folders_.resources() / "Presets" / "Basics" / "C.vrp", presetText("UC"));

    const auto groups = VXPresetGroup::allGroups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->identifier(), "Custom");
    EXPECT_TRUE(fs::is_directory(presets() / "Custom"));
    EXPECT_EQ(groups[1]->name(), "Basic Looks");
    const auto listed = groups[1]->loadPresets();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]->priority(), 0);
    EXPECT_EQ(listed[1]->priority(), 2);
    EXPECT_EQ(VXPresetGroup::allGroupsWithoutUserPresets(true).size(), 1u);
    EXPECT_EQ(VXPresetGroup::groupWithId("Basics")->filenames().size(), 3u);
    EXPECT_FALSE(VXPresetGroup::groupWithId("Nothing"));
}

TEST_F(PresetGroupTest, DuplicateUUIDsAreRenewedAndSaved) {
    const fs::path custom = VXPresetGroup::userFolder();
    writeText(custom / "One.vrp", presetText("SAME"));
    writeText(custom / "Two.vrp", presetText("SAME"));
    const auto listed = VXPresetGroup::groupWithId("Custom")->loadPresets();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_NE(listed[0]->uuid(), listed[1]->uuid());
    // Which of the two files keeps its identifier is not fixed by the test, so it counts the
    // changed ones on disk. Zero would mean that the new identifier lived in memory alone, two
    // that the first holder was renewed as well.
    int renewed = 0;
    for (const char* f : {"One.vrp", "Two.vrp"}) {
        const ns::Dictionary read = readPlist(custom / f);
        renewed += ns::find(read, "uuid")->stringValue() != "SAME";
    }
    EXPECT_EQ(renewed, 1);
}

TEST_F(PresetGroupTest, PackInstallsAsAGroupAndDropsForeignFiles) {
    // The folder takes the part of the file name before the first dot, Moody, and not Moody.Blues.
    const fs::path pack = folders_.root() / "Moody.Blues.PresetPack";
    writeZip(pack, {{"PresetsInfo.plist", [] {
                         const auto d = ns::PropertyListSerialization::dataWithPropertyList(ns::Dictionary{{"GroupName", "Moody"}});
                         return std::string(d->begin(), d->end());
                     }()},
                    {"Dark.vrp", presetText("OLD")},
                    {"icon.png", "png"},
                    {"notes.txt", "text"},
                    {"__MACOSX/._Dark.vrp", "junk"}});
    ASSERT_TRUE(VXPresetGroup::installGroupFromPackURL(ns::URL::fileURLWithPath(pack.string())));
    const fs::path folder = presets() / "Moody";
    EXPECT_TRUE(fs::exists(folder / "icon.png"));
    EXPECT_FALSE(fs::exists(folder / "notes.txt"));
    EXPECT_FALSE(fs::exists(folder / "__MACOSX"));
    // Installing rewrites the preset: it is bound to the pack's group and gets a fresh uuid, so it
    // cannot clash with a copy that already carries OLD.
    const ns::Dictionary dark = readPlist(folder / "Dark.vrp");
    EXPECT_EQ(ns::find(dark, "group_identifier")->stringValue(), "Moody");
    EXPECT_NE(ns::find(dark, "uuid")->stringValue(), "OLD");
    const auto group = VXPresetGroup::groupWithId("Moody");
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->isInContainers());
    EXPECT_EQ(group->loadPresets().size(), 1u);
    EXPECT_EQ(VXPresetGroup::allGroupsWithoutUserPresets(true).size(), 1u);
}

TEST_F(PresetGroupTest, APackNeverWritesIntoAGroupItDoesNotOwn) {
    const fs::path custom = VXPresetGroup::userFolder();
    writeText(custom / "Mine.vrp", presetText("MINE"));
    writeText(custom / "Other.vrp", presetText("OTHER"));
    writeText(custom / "notes.txt", "kept");
    const auto info = [](const std::string& group) {
        const auto d = ns::PropertyListSerialization::dataWithPropertyList(ns::Dictionary{{"GroupName", group}});
        return std::string(d->begin(), d->end());
    };
    const fs::path pack = folders_.root() / "Custom.PresetPack";
    // Folder and group name come from different places: the file name asks for the folder Custom,
    // PresetsInfo.plist for the group Evil. As Custom is taken, the files land in Custom 2, yet
    // carry group_identifier Evil. Mine.vrp shares its name with a user preset but not its uuid,
    // so overwriting the user's file would show.
    writeZip(pack, {{"PresetsInfo.plist", info("Evil")}, {"Mine.vrp", presetText("PACK")}, {"readme.txt", "x"}});
    ASSERT_TRUE(VXPresetGroup::installGroupFromPackURL(ns::URL::fileURLWithPath(pack.string())));
    // The user's folder is as it was, file for file.
    EXPECT_EQ(readText(custom / "Mine.vrp"), presetText("MINE"));
    EXPECT_EQ(readText(custom / "Other.vrp"), presetText("OTHER"));
    EXPECT_EQ(readText(custom / "notes.txt"), "kept");
    const ns::Dictionary installed = readPlist(presets() / "Custom 2" / "Mine.vrp");
    EXPECT_EQ(ns::find(installed, "group_identifier")->stringValue(), "Evil");

    // Another group's folder of the same name is no more the pack's than "Custom" is; a
    // re-install of the pack itself goes into its own folder and leaves what it did not bring.
    const fs::path moody = presets() / "Moody";
    fs::create_directories(moody);
    // The name in the folder's own PresetsInfo.plist tells whose it is. Here it says Moody while
    // the pack says Blues, so the pack moves on to Moody 2.
    writePlist(moody / "PresetsInfo.plist", ns::Dictionary{{"GroupName", "Moody"}});
    writeText(moody / "Kept.vrp", presetText("KEPT"));
    const fs::path again = folders_.root() / "Moody.PresetPack";
    writeZip(again, {{"PresetsInfo.plist", info("Blues")}, {"Dark.vrp", presetText("D")}});
    ASSERT_TRUE(VXPresetGroup::installGroupFromPackURL(ns::URL::fileURLWithPath(again.string())));
    // The second run finds Moody 2 already marked Blues and goes there again, so no Moody 3
    // appears.
    ASSERT_TRUE(VXPresetGroup::installGroupFromPackURL(ns::URL::fileURLWithPath(again.string())));
    EXPECT_EQ(readText(moody / "Kept.vrp"), presetText("KEPT"));
    EXPECT_FALSE(fs::exists(moody / "Dark.vrp"));
    EXPECT_TRUE(fs::exists(presets() / "Moody 2" / "Dark.vrp"));
    EXPECT_FALSE(fs::exists(presets() / "Moody 3"));

    // A failed install leaves no folder behind, hidden or not.
    const auto before = std::distance(fs::directory_iterator(presets()), fs::directory_iterator());
    const fs::path broken = folders_.root() / "Broken.PresetPack";
    writeZip(broken, {{"PresetsInfo.plist", info("Broken")}, {"../escape.vrp", presetText("E")}});
    EXPECT_FALSE(VXPresetGroup::installGroupFromPackURL(ns::URL::fileURLWithPath(broken.string())));
    EXPECT_EQ(std::distance(fs::directory_iterator(presets()), fs::directory_iterator()), before);
}

TEST_F(PresetGroupTest, AnOversizedPresetInAPackIsDroppedUnread) {
    const fs::path pack = folders_.root() / "Big.PresetPack";
    const auto d = ns::PropertyListSerialization::dataWithPropertyList(ns::Dictionary{{"GroupName", "Big"}});
    // Zeros deflate a thousandfold: the archive stays small.
    writeZip(pack, {{"PresetsInfo.plist", std::string(d->begin(), d->end())},
                    {"Small.vrp", presetText("S")},
                    {"Huge.vrp", std::string(size_t(ns::PropertyListSerialization::kMaxFileBytes) + 1, '\0')}});
    // Huge.vrp is one byte over the limit, the least that has to be dropped. It costs only itself:
    // the install succeeds and Small.vrp arrives.
    ASSERT_TRUE(VXPresetGroup::installGroupFromPackURL(ns::URL::fileURLWithPath(pack.string())));
    EXPECT_TRUE(fs::exists(presets() / "Big" / "Small.vrp"));
    EXPECT_FALSE(fs::exists(presets() / "Big" / "Huge.vrp"));
    EXPECT_EQ(VXPresetGroup::groupWithId("Big")->loadPresets().size(), 1u);
}

TEST(PresetPackName, StaysOneFolderInsideThePresets) {
    // A null folder means that the name is refused. Names are judged after percent-decoding:
    // %2E%2E becomes two dots, with nothing before the first one, and %2F becomes a slash, which
    // would make the name a path. Sun%20Set has nothing of the sort and gives Sun Set.
    const struct {
        const char* url;
        const char* folder;
    } cases[] = {{"file:///p/Portraits.PresetPack", "Portraits"},
                 {"file:///p/Moody.Blues.PresetPack", "Moody"},
                 {"file:///p/Sun%20Set.PresetPack", "Sun Set"},
                 {"file:///p/.PresetPack", nullptr},
                 {"file:///p/%2E%2E", nullptr},
                 {"file:///p/..%2Fup.PresetPack", nullptr},
                 {"file:///p/a%2Fb.PresetPack", nullptr}};
    for (const auto& c : cases) {
        const auto name = VXPresetGroup::packFolderName(ns::URL::URLWithString(c.url));
        if (c.folder)
            EXPECT_EQ(name.value_or("<none>"), c.folder) << c.url;
        else
            EXPECT_FALSE(name) << c.url << " gave " << name.value_or("");
    }
}

TEST(ZipArchive, RefusesEntriesLeavingTheFolderAndLinks) {
    ScopedUserFolders folders;
    const fs::path dest = folders.root() / "out";
    // The third field of an entry marks a link, whose target is the second. Where a plain ok.txt
    // comes first, its absence afterwards shows that the entries are checked before the first is
    // written. In the nested case a/.. cancels out and the remaining ../evil.txt points beside
    // dest, where the loop looks for it.
    const struct {
        const char* name;
        std::vector<ZipEntry> entries;
    } cases[] = {{"up", {{"ok.txt", "a"}, {"../evil.txt", "b"}}},
                 {"nested up", {{"a/../../evil.txt", "b"}}},
                 {"absolute", {{"/tmp/evil.txt", "b"}}},
                 {"link", {{"ok.txt", "a"}, {"link", "/etc", true}}}};
    for (const auto& c : cases) {
        const fs::path archive = folders.root() / (std::string(c.name) + ".zip");
        writeZip(archive, c.entries);
        EXPECT_FALSE(VXZipArchiveHelper::unzipFileAtPath(archive.string(), dest.string())) << c.name;
        EXPECT_FALSE(fs::exists(dest / "ok.txt")) << c.name;
        EXPECT_FALSE(fs::exists(folders.root() / "evil.txt")) << c.name;
    }
    writeText(folders.root() / "broken.zip", "not a zip");
    EXPECT_FALSE(VXZipArchiveHelper::unzipFileAtPath((folders.root() / "broken.zip").string(), dest.string()));
}

TEST(ZipArchive, RefusesWhatUnpacksPastItsLimitsOrItsDeclaredSizes) {
    ScopedUserFolders folders;
    const fs::path dest = folders.root() / "out";
    const std::string sixty(60, 'x');
    const struct {
        const char* name;
        // The limits are total unpacked bytes, then number of entries, and both are inclusive: two
        // files of 60 bytes fit 120 and fail at 119, and two entries fail a limit of 1 however
        // much room 1000 bytes leave.
        VXUnzipLimits limits;
        std::vector<ZipEntry> entries;
        bool accepted;
    } cases[] = {{"within", {120, 2}, {{"a.txt", sixty}, {"b.txt", sixty}}, true},
                 {"too many bytes", {119, 2}, {{"a.txt", sixty}, {"b.txt", sixty}}, false},
                 {"too many entries", {1000, 1}, {{"a.txt", sixty}, {"b.txt", sixty}}, false}};
    for (const auto& c : cases) {
        const fs::path archive = folders.root() / (std::string(c.name) + ".zip");
        writeZip(archive, c.entries);
        EXPECT_EQ(VXZipArchiveHelper::unzipFileAtPath(archive.string(), dest.string(), c.limits), c.accepted) << c.name;
        EXPECT_EQ(fs::exists(dest / "a.txt"), c.accepted) << c.name;  // refused before anything is written
        // An accepted case leaves a.txt behind, which the refusal check of the next one would
        // find.
        fs::remove_all(dest);
    }

    // An entry whose header says 10 bytes but which holds 4000 (and whose checksum is no
    // content's): the extraction stops, and the unpacked folder of a document goes with it.
    const fs::path liar = folders.root() / "liar.vxcor2";
    zipFile zip = zipOpen64(liar.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    const std::string big(4000, 'y');
    zip_fileinfo info{};
    // The last argument selects raw mode: minizip writes the bytes as given and takes the size and
    // checksum from the caller at closing, which is how 4000 bytes come to be declared as 10 with
    // checksum 0.
    ASSERT_EQ(zipOpenNewFileInZip2(zip, "Contents/Info.plist", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1), ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zip, big.data(), unsigned(big.size())), ZIP_OK);
    ASSERT_EQ(zipCloseFileInZipRaw64(zip, 10, 0), ZIP_OK);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    EXPECT_FALSE(VXZipArchiveHelper::unzipFileAtPath(liar.string(), dest.string()));
    EXPECT_FALSE(fs::exists(dest / "Contents" / "Info.plist"));
    const fs::path temporary = folders.root() / "tmp";
    fs::create_directories(temporary);
    const char* oldTemporary = std::getenv("TMPDIR");
    const std::string kept = oldTemporary ? oldTemporary : "";
    setenv("TMPDIR", temporary.c_str(), 1);
    // With TMPDIR on an empty folder, anything the document's extraction leaves behind is seen
    // there. EXPECT is used from here to the restore because a failing ASSERT would return with
    // the variable still changed.
    EXPECT_FALSE(VXZipArchiveHelper::unzipDocumentAtURL(ns::URL::fileURLWithPath(liar.string())));
    EXPECT_TRUE(fs::is_empty(temporary));
    // A variable that was not set is removed again, which differs from setting it to an empty
    // string.
    if (oldTemporary) setenv("TMPDIR", kept.c_str(), 1); else unsetenv("TMPDIR");
}

TEST(ZipArchive, DocumentRoundTripAndOverwrite) {
    ScopedUserFolders folders;
    const fs::path package = folders.root() / "Doc.vxcor2";
    writeText(package / "Contents" / "Info.plist", "info");
    writeText(package / "Contents" / "History" / "resources" / "r.bin", "res");
    ASSERT_TRUE(VXZipArchiveHelper::zipDocumentAtURL(ns::URL::fileURLWithPath(package.string())));
    ASSERT_TRUE(fs::is_regular_file(package));
    // rfind with position 0 is a prefix test. The closing dot in the prefix lets the archive
    // Doc.vxcor2 itself pass, while a sibling such as Doc.vxcor2.tmp would fail.
    for (const auto& e : fs::directory_iterator(folders.root()))  // nothing left beside it
        EXPECT_EQ(e.path().filename().string().rfind("Doc.vxcor2.", 0), std::string::npos) << e.path();
    const auto unpacked = VXZipArchiveHelper::unzipDocumentAtURL(ns::URL::fileURLWithPath(package.string()));
    ASSERT_TRUE(unpacked);
    const fs::path out(unpacked->path());
    EXPECT_EQ(readText(out / "Contents" / "History" / "resources" / "r.bin"), "res");

    // Extracting again overwrites, and a link left where a file lands is replaced, not followed.
    writeText(folders.root() / "target.txt", "keep");
    // create_symlink fails if the path exists, so the real file goes first. Writing through the
    // link would change target.txt, whose text is checked below.
    fs::remove(out / "Contents" / "Info.plist");
    fs::create_symlink(folders.root() / "target.txt", out / "Contents" / "Info.plist");
    ASSERT_TRUE(VXZipArchiveHelper::unzipFileAtPath(package.string(), out.string()));
    EXPECT_FALSE(fs::is_symlink(out / "Contents" / "Info.plist"));
    EXPECT_EQ(readText(out / "Contents" / "Info.plist"), "info");
    EXPECT_EQ(readText(folders.root() / "target.txt"), "keep");
    fs::remove_all(out);
}

namespace {

struct ContentsRecorder : VXPresetGroupObserver {
    int calls = 0;
    void didChangePresetGroupContents(VXPresetGroup&) override { ++calls; }
};

}  // namespace

TEST_F(PresetGroupTest, WatchedFolderTellsTheObservers) {
    auto clock = std::make_shared<ns::ManualClock>();
    ns::ScopedClock scoped(clock);
    // Made before New.vrp is written: its list of file names is fixed by then, which the last
    // check relies on.
    const auto group = VXPresetGroup::groupWithId("Custom");
    ASSERT_TRUE(group && group->contentObserver());
    const auto recorder = std::make_shared<ContentsRecorder>();
    group->addObserver(recorder);
    writeText(fs::path(*group->path()) / "New.vrp", presetText("N"));
    auto& loop = ns::RunLoop::main();
    // The change has to be pending before the clock moves. Advancing first would pass the half
    // second with nothing waiting, and no call would follow from it.
    ASSERT_TRUE(loop.runUntil([&] { return group->contentObserver()->pendingChangeCount() >= 1; }));
    clock->advance(0.5);
    loop.runUntilIdle();
    EXPECT_EQ(recorder->calls, 1);
    EXPECT_TRUE(group->filenames().empty());  // a snapshot: observers build the group again
}
