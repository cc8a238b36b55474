/*
 * Saves a document as a package, a tree of file wrappers under a Contents folder, and reads such
 * trees back. The fixture's history answers from two prepared folders, the full history and the
 * last step, so a test can tell by file names which of them was packed. Flags given to
 * fileWrapperOfType choose the folder and which cached resources are left out. Other tests feed in
 * hand-built trees with odd paths, missing parts or unusable names, and make a real write fail
 * part way. The last one checks the wrapper class alone, without a document.
 */
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <gtest/gtest.h>

#include <Platform/ImageIO/ImageDestination.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Document/DocumentFakes.h"
#include "Platform/AppKit/FileWrapper.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace fs = std::filesystem;

namespace {

// Makes the missing parent folders first, since an output stream creates a file but no
// directories. An existing file is replaced.
void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Reads in binary mode so the bytes come back unchanged. A missing file gives an empty string, so
// a comparison with expected text fails without an exception.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The framework's history over two folders of the test's, with a history dictionary it is told.
struct PackageHistory : VXHistoryManager {
    // Filled in by the fixture's SetUp, before the history is handed to the document.
    fs::path full, oneStep;
    ns::Dictionary dict;
    uint64_t level = 3;
    // Set to false by a test that wants the steps of a package added to a history that already has
    // some.
    bool clear = true;
    // Counters for calls that do nothing else here, so a test can see how often a save asked for
    // them.
    int oneStepMade = 0, saves = 0, resaves = 0;
    std::vector<ns::Dictionary> added;
    std::string historyPath() const override { return full.string(); }
    std::string oneStepHistoryPath() const override { return oneStep.string(); }
    // Does not create the folder: the fixture has already put the last step there.
    void makeOneStepHistoryFolderIfNeaded() override { ++oneStepMade; }
    // Ignores both flags, so the dictionary is the same whatever resources the save leaves out.
    ns::Dictionary historyDictWithResourcesData(bool, bool) override { return dict; }
    void saveCurrentSatateIfNeaded() override { ++saves; }
    void resaveCurrentState() override { ++resaves; }
    uint64_t currentLevelOfHistory() const override { return level; }
    bool isHistoryClear() const override { return clear; }
    void addHistoryStepsFromInfoDict(const ns::Dictionary& info) override { added.push_back(info); }
};

// Has real pixels of the size it was given, so a thumbnail made from it can be encoded, read back
// and measured.
struct Picture : FakeImage {
    explicit Picture(ns::Size s) : FakeImage(s) {}
    imageio::ImageRef CGImage() override { return apptest::greyBitmap(size_t(s_.width), size_t(s_.height), 0x7f); }
};

class DocumentPackage : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path resources = fs::path(VX_SOURCE_DIR) / "Resources";
        fs::copy_file(resources / "Info.plist", folders.resources() / "Info.plist");
        fs::create_directories(folders.resources() / "DocumentBundleInfo");
        // The two template files that a save draws on: keys such as CFBundlePackageType in the
        // written Info.plist come from here.
        for (const char* name : {"Info.plist", "PkgInfo"})
            fs::copy_file(resources / "DocumentBundleInfo" / name, folders.resources() / "DocumentBundleInfo" / name);
        history->full = folders.root() / "history";
        history->oneStep = folders.root() / "history_one_step";
        // The two history folders hold different file names, a.state and b.state, so a glance at
        // the packed names shows which one was used.
        put(history->full / "a.state", "full");
        put(history->full / "resources" / "orig.tif", "original pixels");
        put(history->full / "resources" / "camera.DCP", "profile");
        put(history->full / "resources" / "texture.png", "texture");
        put(history->oneStep / "b.state", "last step");
        // Maps each original path to its cached file name under resources. The first key equals
        // the document's original image path set below, which is how orig.tif can be told apart
        // from the other textures.
        ns::Dictionary textures{{"/photos/IMG_1.CR2", "orig.tif"}, {"/profiles/cam", "camera.DCP"}, {"/t/tex.png", "texture.png"}};
        history->dict = {{"cachedTexturesDict", textures}, {"levels", 3}};
        doc->setHistoryManager(history);
        doc->setOriginalImagePath("/photos/IMG_1.CR2");
    }
    // Passes a missing package on as null, and names() turns null into an empty list, so a failed
    // save shows up as a failed comparison.
    static std::shared_ptr<ns::FileWrapper> contentsOf(const std::shared_ptr<ns::FileWrapper>& package) {
        return package ? package->child("Contents") : nullptr;
    }
    // Needs a Contents wrapper that holds an Info.plist. Data that does not parse, or parses to
    // something other than a dictionary, gives an empty dictionary.
    static ns::Dictionary infoOf(const std::shared_ptr<ns::FileWrapper>& contents) {
        auto value = ns::PropertyListSerialization::propertyListWithData(contents->child("Info.plist")->regularFileContents());
        return value && value->asDictionary() ? *value->asDictionary() : ns::Dictionary();
    }
    // Names come in the wrapper's own iteration order, and the lists in the tests are written in
    // alphabetical order to match.
    static std::vector<std::string> names(const std::shared_ptr<ns::FileWrapper>& folder) {
        std::vector<std::string> out;
        if (folder)
            for (const auto& [name, w] : folder->fileWrappers()) out.push_back(name);
        return out;
    }

    // Declared first and so destroyed last, after the document and the history that point into
    // these folders.
    vxtest::ScopedUserFolders folders;
    BoundFakes fakes;
    std::shared_ptr<PackageHistory> history = std::make_shared<PackageHistory>();
    std::shared_ptr<VXDocument> doc = std::make_shared<VXDocument>();
};

}  // namespace

// Full round trip: document to wrapper, wrapper to disk, disk to a second document, and at the end
// wrapper to bytes and back.
TEST_F(DocumentPackage, WriteAndReadBackThroughAFolder) {
    doc->setQuickLookThumbnail(std::make_shared<Picture>(ns::Size{64, 48}));
    EXPECT_TRUE(doc->hasChanges());
    // The flags are, in order: pack the full history, leave out the cached textures, leave out
    // only the cached original.
    auto package = doc->fileWrapperOfType(VXDocument::kPackageType, true, false, false);
    // Building the wrapper already counts as saving; nothing has been written to disk yet.
    EXPECT_FALSE(doc->hasChanges());
    EXPECT_EQ(history->saves, 1);
    EXPECT_EQ(names(package), std::vector<std::string>{"Contents"});
    auto contents = contentsOf(package);
    EXPECT_EQ(names(contents), (std::vector<std::string>{"History", "Info.plist", "PkgInfo", "Thumbnail"}));
    EXPECT_EQ(names(contents->child("History")), (std::vector<std::string>{"a.state", "resources"}));
    EXPECT_EQ(names(contents->child("History")->child("resources")).size(), 3u);
    EXPECT_EQ(contents->child("PkgInfo")->regularFileContents(), (ns::Data{'B', 'N', 'D', 'L', '?', '?', '?', '?'}));
    ns::Dictionary info = infoOf(contents);
    EXPECT_EQ(info["VXOriginalImagePath"].stringValue(), "/photos/IMG_1.CR2");
    EXPECT_TRUE(info[VXSaveHistoryToDocumentKey].boolValue());
    EXPECT_FALSE(info[VXDeleteOrigResourcesKey].boolValue());
    // The size is stored as text in the form {width, height}, here from the 64 by 48 picture.
    EXPECT_EQ(info["VXQuickLookThumbnailSize"].stringValue(), "{64, 48}");
    EXPECT_EQ(info["VXMainBundleIdentifier"].stringValue(), "com.quarnel.corvanehdr");
    EXPECT_EQ(info["CFBundlePackageType"].stringValue(), "BNDL");  // from the template
    ASSERT_TRUE(info["VXHistoryDict"].asDictionary());

    const fs::path path = folders.root() / "Harbour.vxcor2";
    ASSERT_TRUE(package->writeToPath(path.string()));
    // Writing to a path that already holds a package must succeed and replace it.
    ASSERT_TRUE(package->writeToPath(path.string()));  // over the old one
    EXPECT_EQ(read(path / "Contents" / "History" / "a.state"), "full");

    auto reopened = std::make_shared<VXDocument>();
    auto onDisk = ns::FileWrapper::withPath(path.string());
    ASSERT_TRUE(onDisk);
    // The refusal depends on the type name alone, as the same wrapper is accepted on the next
    // line.
    EXPECT_FALSE(reopened->readFromFileWrapper(*onDisk, "public.jpeg"));  // another type
    ASSERT_TRUE(reopened->readFromFileWrapper(*onDisk, VXDocument::kPackageType));
    EXPECT_EQ(reopened->originalImagePath(), "/photos/IMG_1.CR2");
    EXPECT_EQ(reopened->originalImageName(), "IMG_1.CR2");
    // Comparing with a filled optional tells a stored false from a value that was not stored at
    // all.
    EXPECT_EQ(reopened->needSaveFullHistory(), std::optional<bool>(true));
    EXPECT_EQ(reopened->deleteOrigResources(), std::optional<bool>(false));
    ASSERT_TRUE(reopened->ownHistoryManager());
    // The reopened document has a history folder of its own, into which the packed files must have
    // been copied.
    const fs::path live = reopened->ownHistoryManager()->historyPath();
    EXPECT_EQ(read(live / "a.state"), "full");
    EXPECT_EQ(read(live / "resources" / "orig.tif"), "original pixels");
    ASSERT_TRUE(reopened->preview());
    // The width survives the trip through the Thumbnail file, so the preview really comes from the
    // package.
    EXPECT_EQ(reopened->preview()->width, 64);

    // The serialised form carries the same tree.
    auto again = ns::FileWrapper::withSerializedRepresentation(package->serializedRepresentation());
    ASSERT_TRUE(again);
    EXPECT_EQ(names(contentsOf(again)), names(contents));
    // Compared byte for byte, so serialising must not rewrite the file contents.
    EXPECT_EQ(contentsOf(again)->child("Info.plist")->regularFileContents(), contents->child("Info.plist")->regularFileContents());
}

TEST_F(DocumentPackage, ASaveThatRunsOutOfRoomSaysSoAndKeepsTheOldPackage) {
    const fs::path target = folders.root() / "Full.vxcor2";
    // Stands for a package saved earlier; its text must still be there after the failed save.
    put(target / "Contents" / "Info.plist", "old");
    // 1 << 16 is 65,536 bytes, sixteen times the 4,096-byte limit set below, so this file cannot
    // be written whole.
    put(history->oneStep / "big.state", std::string(1 << 16, 's'));
    // A file-size limit stands in for a full disk: the write itself fails, and the clean-up
    // after it must not put its own reason in the message.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
    // the write fails with EFBIG instead and the code under test can report it.
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    // Starts as a copy so that the hard limit stays as it was; lowering only the soft limit lets
    // the process raise it again.
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ns::Error error;
    const bool written = doc->writeToURL(ns::URL::fileURLWithPath(target.string()), VXDocument::kPackageType, &error);
    // The limit applies to the whole process, so it is lifted before any check runs. The signal
    // handler is put back after it, so that the signal is still ignored while the limit is in
    // force.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_NE(error.message.find(std::strerror(EFBIG)), std::string::npos) << error.message;
    // EISDIR is the kind of reason a clean-up that trips over a directory would give; the message
    // must name the first failure, not a later one.
    EXPECT_EQ(error.message.find(std::strerror(EISDIR)), std::string::npos) << error.message;
    EXPECT_EQ(read(target / "Contents" / "Info.plist"), "old");
    EXPECT_TRUE(doc->hasChanges()) << "the changes stay unsaved";
}

// Runs the flag combinations one after the other on the same document and looks at the packed
// names.
TEST_F(DocumentPackage, HistoryOptionsChooseWhatTheHistoryFolderHolds) {
    // With the first flag false the last step is packed, so b.state appears and the resources
    // folder of the full history does not.
    auto oneStep = contentsOf(doc->fileWrapperOfType(VXDocument::kPackageType, false, false, false));
    EXPECT_EQ(history->oneStepMade, 1);
    EXPECT_EQ(names(oneStep->child("History")), std::vector<std::string>{"b.state"});
    EXPECT_EQ(names(oneStep), (std::vector<std::string>{"History", "Info.plist", "PkgInfo"}));  // no picture
    EXPECT_FALSE(infoOf(oneStep).count("VXQuickLookThumbnailSize"));

    auto withoutTextures = contentsOf(doc->fileWrapperOfType(VXDocument::kPackageType, true, true, false));
    // Both texture files are gone, orig.tif and texture.png, but the camera profile stays although
    // the same dictionary lists it.
    EXPECT_EQ(names(withoutTextures->child("History")->child("resources")), std::vector<std::string>{"camera.DCP"});
    EXPECT_TRUE(infoOf(withoutTextures)[VXDeleteOrigResourcesKey].boolValue());
    auto withoutOriginal = contentsOf(doc->fileWrapperOfType(VXDocument::kPackageType, true, false, true));
    // Here only orig.tif is missing, the file cached for the document's original path.
    EXPECT_EQ(names(withoutOriginal->child("History")->child("resources")),
              (std::vector<std::string>{"camera.DCP", "texture.png"}));
    EXPECT_TRUE(fs::exists(history->full / "resources" / "orig.tif"));  // on disk nothing goes

    // The one-argument form takes the options from the defaults once.
    ns::UserDefaults::standardUserDefaults().setBool(VXSaveHistoryToDocumentKey, false);
    doc->fileWrapperOfType(VXDocument::kPackageType);
    // The values taken from the defaults are now kept in the document, even deleteOrigResources,
    // which this test did not set and which ends up as a stored false.
    EXPECT_EQ(doc->needSaveFullHistory(), std::optional<bool>(false));
    EXPECT_EQ(doc->deleteOrigResources(), std::optional<bool>(false));
    // The earlier call with explicit flags made the first one-step history; this save adds the
    // second.
    EXPECT_EQ(history->oneStepMade, 2);
    // Removed again so the setting does not reach a later save through the shared defaults.
    ns::UserDefaults::standardUserDefaults().removeObjectForKey(VXSaveHistoryToDocumentKey);
}

// Goes through packages that differ from what a normal save writes, from foreign paths to a
// missing Info.plist and flat files.
TEST_F(DocumentPackage, ReadingEdgeCases) {
    const fs::path replacement = folders.root() / "host.tif";
    put(replacement, "host pixels");
    // Builds the smallest package that can be read: an Info.plist with one original path mapped to
    // one cached name, and an empty History folder.
    auto build = [&](const std::string& originalPath, const std::string& cachedName) {
        ns::Dictionary textures{{originalPath, cachedName}};
        ns::Dictionary info{{"VXOriginalImagePath", originalPath},
                            {"VXHistoryDict", ns::Dictionary{{"cachedTexturesDict", textures}}},
                            {VXSaveHistoryToDocumentKey, false}};
        auto contents = ns::FileWrapper::directory();
        // The preferred filename becomes the key under which a parent stores the wrapper, so it is
        // set before the wrapper is added.
        contents->setPreferredFilename("Contents");
        contents->addRegularFile(*ns::PropertyListSerialization::dataWithPropertyList(info), "Info.plist");
        auto historyFolder = ns::FileWrapper::directory();
        historyFolder->setPreferredFilename("History");
        contents->addFileWrapper(historyFolder);
        auto package = ns::FileWrapper::directory();
        package->addFileWrapper(contents);
        return package;
    };
    // A Windows path, a replacement original put under the cached name, steps added to a
    // history that is not clear.
    history->clear = false;
    auto winPackage = build("C:\\Photos\\Shoot\\IMG_9.CR2", "orig9.tif");
    ASSERT_TRUE(doc->readFromFileWrapper(*winPackage, VXDocument::kPackageType, replacement.string()));
    EXPECT_EQ(history->added.size(), 1u);
    // With a replacement given, the document points at that file and no longer at the path stored
    // in the package.
    EXPECT_EQ(doc->originalImagePath(), replacement.string());
    EXPECT_EQ(read(history->full / "resources" / "orig9.tif"), "host pixels");
    // A second document reads the same package without a replacement, so the stored Windows path
    // is used.
    auto other = std::make_shared<VXDocument>();
    ASSERT_TRUE(other->readFromFileWrapper(*winPackage, VXDocument::kPackageType));
    // The name is cut at the last backslash, although that is an ordinary character in a POSIX
    // file name.
    EXPECT_EQ(other->originalImageName(), "IMG_9.CR2");
    EXPECT_EQ(other->needSaveFullHistory(), std::optional<bool>(false));

    // A cached name that is not a plain file name is never used as a path.
    for (const char* bad : {"../../escaped.tif", "sub/inner.tif", ".."}) {
        // The names climb out of the folder, go down into a subfolder, and name the parent itself.
        auto evil = build("/photos/x.CR2", bad);
        // Reading still succeeds: an unusable cached name costs the replacement copy, not the
        // document.
        EXPECT_TRUE(doc->readFromFileWrapper(*evil, VXDocument::kPackageType, replacement.string()));
    }
    // Seen from history/resources, ../../escaped.tif would land in the root folder, which is the
    // place checked here. The next two checks cover one level up and the subfolder.
    EXPECT_FALSE(fs::exists(folders.root() / "escaped.tif"));
    EXPECT_FALSE(fs::exists(history->full / "escaped.tif"));
    EXPECT_FALSE(fs::exists(history->full / "resources" / "sub"));

    // No Info.plist: NO, but the thumbnail is taken.
    auto bare = ns::FileWrapper::directory();
    auto contents = ns::FileWrapper::directory();
    contents->setPreferredFilename("Contents");
    ns::Data jpeg;
    {
        // The destination writes into the jpeg buffer through a pointer, so it is finished and
        // destroyed in this inner scope before the buffer is used.
        auto d = imageio::ImageDestination::createWithData(&jpeg, "public.jpeg", 1);
        d->addImage(Picture({12, 8}).CGImage());
        ASSERT_TRUE(d->finalize());
    }
    contents->addRegularFile(jpeg, "Thumbnail");
    bare->addFileWrapper(contents);
    auto third = std::make_shared<VXDocument>();
    // False and a filled preview together show that the thumbnail is read even when the rest of
    // the package is refused.
    EXPECT_FALSE(third->readFromFileWrapper(*bare, VXDocument::kPackageType));
    ASSERT_TRUE(third->preview());
    EXPECT_EQ(third->preview()->width, 12);

    // Flat property lists.
    auto flat = std::make_shared<VXDocument>();
    EXPECT_TRUE(flat->readFromData({'x'}, "public.tiff"));  // images are opened by path
    // These three bytes are not a property list, so for the package type the read fails.
    EXPECT_FALSE(flat->readFromData({'n', 'o', 't'}, VXDocument::kPackageType));
    ns::Dictionary info{{"VXOriginalImagePath", "/photos/flat.tif"}, {"VXHistoryDict", ns::Dictionary()}};
    // A regular-file wrapper instead of a directory: the property list itself is the whole
    // document.
    auto flatWrapper = ns::FileWrapper::regularFile(*ns::PropertyListSerialization::dataWithPropertyList(info));
    ASSERT_TRUE(flat->readFromFileWrapper(*flatWrapper, VXDocument::kPackageType));
    EXPECT_EQ(flat->originalImagePath(), "/photos/flat.tif");
    EXPECT_TRUE(flat->ownHistoryManager());
}

TEST(FileWrapper, NamesStayInsideAndFailuresKeepTheOld) {
    vxtest::TempDir dir;
    auto folder = ns::FileWrapper::directory();
    // Each of these would not name a plain entry inside the folder, so adding must fail and not
    // correct the name.
    for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_FALSE(folder->addRegularFile({'x'}, bad)) << bad;
    EXPECT_TRUE(folder->addRegularFile({'x'}, "a"));
    // A wrapper for a regular file has no children, so even a good name is refused.
    EXPECT_FALSE(ns::FileWrapper::regularFile({})->addRegularFile({'x'}, "a"));
    EXPECT_FALSE(ns::FileWrapper::withSerializedRepresentation({'j', 'u', 'n', 'k'}));
    // The same name rule applies to serialised trees: one child called ../x makes the whole tree
    // invalid, not only that child.
    ns::Dictionary evil{{"name", ""}, {"children", ns::Array{ns::Dictionary{{"name", "../x"}, {"contents", ns::Data{'1'}}}}}};
    EXPECT_FALSE(ns::FileWrapper::withSerializedRepresentation(*ns::PropertyListSerialization::binaryDataWithPropertyList(evil)));

    const fs::path target = dir / "kept";
    put(target / "old.txt", "old");
    // The parent folder does not exist. The write must fail and not create it, which the entry
    // count at the end confirms.
    EXPECT_FALSE(folder->writeToPath((dir / "missing" / "x").string()));
    EXPECT_EQ(read(target / "old.txt"), "old");
    // Merging keeps what is there and replaces what the wrapper has.
    auto merge = ns::FileWrapper::directory();
    merge->addRegularFile({'n'}, "old.txt");
    merge->addRegularFile({'y'}, "new.txt");
    ASSERT_TRUE(merge->mergeToDirrectory(target.string()));
    EXPECT_EQ(read(target / "old.txt"), "n");
    EXPECT_EQ(read(target / "new.txt"), "y");
    // Only the folder named kept may be left. A second entry would be a leftover of the failed
    // write or the merge, and a leading dot would mark a hidden working file.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        ++entries;
        EXPECT_NE(e.path().filename().string().front(), '.');
    }
    EXPECT_EQ(entries, 1u);
}
