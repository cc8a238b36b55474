#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include "Classes/Common/VXNotificationNames.h"
#include "FilterHostDouble.h"
#include "PhotoshopFilter/VXFilterPlugin.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageIO/ImageSource.h"
#include "Platform/VXServices/VXSPluginModeManager.h"

namespace fs = std::filesystem;

namespace {

// Settings, caches and the temporary folder of this program live in a folder of its own.
struct ProgramFolders {
    fs::path root;
    ProgramFolders() {
        char pattern[] = "/tmp/vxpsfilter-tests-XXXXXX";
        root = ::mkdtemp(pattern);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            setenv(name, (root / name).c_str(), 1);
    }
    ~ProgramFolders() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};
ProgramFolders& programFolders() {
    static ProgramFolders f;
    return f;
}
const bool kFoldersReady = (programFolders(), true);

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void useEditor(const std::string& path) {
    ns::Dictionary app{{"name", ns::Value(std::string("CorvaneHDR"))}, {"path", ns::Value(path)}};
    ns::UserDefaults::standardUserDefaults().setObject(
        "VXWorkspaceApplications", ns::Value(ns::Dictionary{{vxfilter::kAppBundleIdentifier, ns::Value(app)}}));
}

const PluginEntry kEntry = vxfilter::pluginMain;

// What the editors the filter started wrote: their output goes to a log of their own, not to
// the host's error output. Emptied by `clearEditorOutput`.
fs::path editorOutputPath() { return programFolders().root / "XDG_CACHE_HOME" / "CorvaneHDR" / "photoshop-filter-editor.log"; }
std::string editorOutput() { return readAll(editorOutputPath()); }
void clearEditorOutput() {
    std::error_code ec;
    fs::remove(editorOutputPath(), ec);
}

// Every "Exposure" parameter of the plist `v` set to `value`; how many were set.
int setExposure(ns::Value& v, double value) {
    int set = 0;
    if (auto* array = v.asArray())
        for (auto& item : *array) set += setExposure(item, value);
    if (auto* dict = v.asDictionary())
        for (auto& [key, item] : *dict) {
            if (key == "Exposure" && item.asDictionary() && ns::find(*item.asDictionary(), "Value")) {
                (*item.asDictionary())["Value"] = ns::Value(value);
                ++set;
            } else {
                set += setExposure(item, value);
            }
        }
    return set;
}

// In the document the application left in an action (a package kept as a file-wrapper tree),
// the history states' exposure raised to `value`, as if the user had raised it while recording.
// The number of exposures set.
int raiseRecordedExposure(std::vector<uint8_t>& preset, double value) {
    auto outer = ns::PropertyListSerialization::propertyListWithData(preset);
    ns::Dictionary* top = outer ? outer->asDictionary() : nullptr;
    ns::Value* smart = top && top->count(kVXPluginSmartObjectDataKey) ? &(*top)[kVXPluginSmartObjectDataKey] : nullptr;
    if (!smart || !smart->asData()) return 0;
    auto tree = ns::PropertyListSerialization::propertyListWithData(*smart->asData());
    if (!tree) return 0;
    int set = 0;
    std::function<void(ns::Value&)> walk = [&](ns::Value& node) {
        auto* dict = node.asDictionary();
        if (!dict) return;
        const ns::Value* name = ns::find(*dict, "name");
        if (name && name->stringValue().ends_with(".state") && dict->count("contents") && (*dict)["contents"].asData()) {
            auto state = ns::PropertyListSerialization::propertyListWithData(*(*dict)["contents"].asData());
            if (state && setExposure(*state, value) > 0) {
                ++set;
                (*dict)["contents"] = ns::Value(*ns::PropertyListSerialization::dataWithPropertyList(*state));
            }
        }
        if (dict->count("children") && (*dict)["children"].asArray())
            for (auto& child : *(*dict)["children"].asArray()) walk(child);
    };
    walk(*tree);
    *smart = ns::Value(*ns::PropertyListSerialization::binaryDataWithPropertyList(*tree));
    preset = *ns::PropertyListSerialization::dataWithPropertyList(*outer);
    return set;
}


class FilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        (void)kFoldersReady;
        root = programFolders().root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(root / "tmp");
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        setenv("VX_STANDIN_LOG", (root / "editor.log").c_str(), 1);
        setenv("VX_STANDIN_MODE", "invert", 1);
        unsetenv("VX_STANDIN_COPY");
        unsetenv("VX_STANDIN_WRITE_PRESET");
        useEditor(VX_STANDIN_EDITOR);
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        fs::remove_all(root);
    }
    std::string editorLog() const { return readAll(root / "editor.log"); }
    bool tmpIsEmpty() const { return fs::is_empty(root / "tmp"); }
    fs::path root;
};

vxfilter::Parameters parametersOf(FilterHostDouble& host) {
    vxfilter::Parameters p;
    std::memcpy(&p, host.record.handleProcs->lockProc(host.record.parameters, false), sizeof p);
    return p;
}

void fill(FilterHostDouble& host) {
    for (int p = 0; p < host.planes; ++p)
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.width; ++x)
                host.setSample(p, x, y, uint32_t((x * 7 + y * 3 + p * 50) % (host.depth == 16 ? 32769 : 256)));
}

}  // namespace

TEST_F(FilterTest, ParametersResetTheBlockAndPrepareKeepsIt) {
    FilterHostDouble host(300, 200, 4, 8);
    host.setMask(std::vector<uint8_t>(300 * 200, 255));
    ASSERT_EQ(host.call(kEntry, filterSelectorParameters), 0);
    auto p = parametersOf(host);
    EXPECT_EQ(p.amount, 50);
    EXPECT_EQ(p.disposition, 1);
    EXPECT_EQ(p.ignoreSelection, 0);
    reinterpret_cast<vxfilter::Parameters*>(host.record.handleProcs->lockProc(host.record.parameters, false))->amount = 7;
    host.record.maskData = host.mask.data();  // a host with a selection hands its mask
    ASSERT_EQ(host.call(kEntry, filterSelectorPrepare), 0);
    EXPECT_EQ(parametersOf(host).amount, 7);
    EXPECT_EQ(host.record.maxSpace, 512'000);  // 2 x 256 x 200 x (4 + 1)
    EXPECT_EQ(host.record.bufferSpace, 0);
    ASSERT_EQ(host.call(kEntry, filterSelectorParameters), 0);
    EXPECT_EQ(parametersOf(host).amount, 50);
}

TEST_F(FilterTest, SixteenBitSamplesGoOutOnTheFullScaleAndComeBackOnTheHosts) {
    FilterHostDouble host(3, 2, 3, 16);
    fill(host);
    host.setSample(0, 0, 0, 32768);
    host.setSample(1, 0, 0, 0);
    setenv("VX_STANDIN_COPY", (root / "handed.tiff").c_str(), 1);
    ASSERT_EQ(host.run(kEntry), 0) << editorLog();
    auto handed = imageio::ImageSource::createWithPath((root / "handed.tiff").string())->createImage(0);
    ASSERT_TRUE(handed);
    ASSERT_EQ(handed->bitsPerComponent, 16u);
    uint16_t r0, g0;
    std::memcpy(&r0, handed->pixels.data(), 2);
    std::memcpy(&g0, handed->pixels.data() + 2, 2);
    EXPECT_EQ(r0, 65535);
    EXPECT_EQ(g0, 0);
    // Inverted by the editor: 0 comes back as 65535, written as 32767.
    EXPECT_EQ(host.sample(0, 0, 0), 0u);
    EXPECT_EQ(host.sample(1, 0, 0), 32767u);
    EXPECT_TRUE(tmpIsEmpty());
}

TEST_F(FilterTest, TransferFailures) {
    {
        FilterHostDouble host(40, 30, 3, 8);
        host.record.outTileWidth = 0;
        EXPECT_EQ(host.run(kEntry), filterBadParameters);
    }
    {
        FilterHostDouble host(600, 30, 3, 8);  // three tile columns
        host.abortAfter = 1;
        EXPECT_EQ(host.run(kEntry), userCanceledErr);
        EXPECT_EQ(host.progressCalls, 1);
    }
    EXPECT_FALSE(fs::exists(root / "editor.log"));  // the editor never started
    EXPECT_TRUE(tmpIsEmpty());
}

TEST_F(FilterTest, ReturnedImageOfAnotherSizeLeavesTheDocument) {
    FilterHostDouble host(20, 10, 3, 8);
    fill(host);
    const auto before = host.doc;
    setenv("VX_STANDIN_MODE", "bigger", 1);
    EXPECT_EQ(host.run(kEntry), userCanceledErr);
    EXPECT_EQ(host.doc, before);
    EXPECT_TRUE(tmpIsEmpty());
}

TEST_F(FilterTest, SelectionAndTransparency) {
    FilterHostDouble host(8, 4, 4, 8);
    fill(host);
    std::vector<uint8_t> mask(8 * 4, 0);
    for (int x = 0; x < 4; ++x) mask[size_t(x)] = x == 3 ? 100 : 255;  // first row, four pixels
    host.setMask(mask);
    host.record.maskData = host.mask.data();
    const auto before = host.doc;
    ASSERT_EQ(host.run(kEntry), 0) << editorLog();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool selected = y == 0 && x < 4;
            for (int p = 0; p < 3; ++p) {
                const uint32_t was = before[size_t(p)][size_t(y * 8 + x)];
                EXPECT_EQ(host.sample(p, x, y), selected ? 255 - was : was) << x << "," << y << " " << p;
            }
            EXPECT_EQ(host.sample(3, x, y), before[3][size_t(y * 8 + x)]);  // transparency kept exactly
        }
}

TEST_F(FilterTest, CommandLine) {
    vxfilter::HandOver h;
    h.presetPath = "/p/x.vkp";
    h.showDialog = false;
    EXPECT_EQ(vxfilter::handOverArguments("/p/i.tiff", h, "Adobe Photoshop"),
              (std::vector<std::string>{"/p/i.tiff", "-VXPresetPath", "/p/x.vkp", "-VXShouldProcessAutomatically",
                                        "-VXPhotoshopPluginOwner", "-VXPluginMode"}));
    h.showDialog = true;
    h.title = "Café";
    EXPECT_EQ(vxfilter::handOverArguments("/p/i.tiff", h, "Photoshop Elements Editor"),
              (std::vector<std::string>{"/p/i.tiff", "-VXPresetPath", "/p/x.vkp", "-VXPluginOriginalImageName", "Café",
                                        "-VXElementsPluginOwner", "-VXPluginMode"}));
}

TEST_F(FilterTest, PlayedActionsHandTheirPresetOver) {
    struct Case {
        bool descriptor;
        bool preset;
        int16_t playInfo;
        intptr_t playing;
        bool fileWritten;
        bool automatic;
    };
    for (const Case c : {Case{true, true, 0, 1, true, true}, Case{true, true, 2, 1, true, true},
                         Case{true, true, 1, 0, false, false}, Case{true, true, 1, 1, true, false},
                         Case{true, false, 0, 1, false, true}, Case{false, false, 1, 0, false, false}}) {
        SCOPED_TRACE(std::to_string(c.descriptor) + std::to_string(c.preset) + std::to_string(c.playInfo));
        fs::remove(root / "editor.log");
        FilterHostDouble host(5, 5, 3, 8);
        fill(host);
        host.withDescriptorProcs = c.descriptor;
        host.actionHasDescriptor = c.descriptor;
        if (c.preset) host.actionPreset = std::vector<uint8_t>{'P', 'R', 'E', 'S', 'E', 'T'};
        host.playInfo = c.playInfo;
        host.playingAction = c.playing;
        host.title = "Hello";
        ASSERT_EQ(host.run(kEntry), 0);
        const std::string log = editorLog();
        EXPECT_NE(log.find(c.fileWritten ? "PRESET PRESET\n" : "PRESET none\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("-VXShouldProcessAutomatically") != std::string::npos, c.automatic) << log;
        EXPECT_NE(log.find("|-VXPluginOriginalImageName|Hello|"), std::string::npos) << log;
        EXPECT_NE(log.find("DIR 700\n"), std::string::npos) << log;
        EXPECT_TRUE(tmpIsEmpty());
    }
}

TEST_F(FilterTest, FinishRecordsThePresetAndUnchangedFilesCancel) {
    FilterHostDouble host(6, 4, 3, 8);
    fill(host);
    setenv("VX_STANDIN_WRITE_PRESET", "NEW-PRESET", 1);
    ASSERT_EQ(host.run(kEntry), 0);
    ASSERT_TRUE(host.recordedPreset);
    EXPECT_EQ(std::string(host.recordedPreset->begin(), host.recordedPreset->end()), "NEW-PRESET");
    EXPECT_EQ(host.descriptorParameters.recordInfo, plugInDialogDontDisplay);
    EXPECT_TRUE(tmpIsEmpty());

    FilterHostDouble same(6, 4, 3, 8);
    fill(same);
    const auto before = same.doc;
    setenv("VX_STANDIN_MODE", "same", 1);
    EXPECT_EQ(same.run(kEntry), userCanceledErr);
    EXPECT_EQ(same.doc, before);
    EXPECT_FALSE(same.recordedPreset);
    EXPECT_TRUE(tmpIsEmpty());
}

TEST_F(FilterTest, ExifHandedOverLacksOrientationSampleLimitsAndThumbnail) {
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Maker";
    exif["Exif.Image.Orientation"] = uint16_t(6);
    exif["Exif.Image.0x0118"] = uint16_t(0);
    exif["Exif.Image.0x0119"] = uint16_t(255);
    const Exiv2::byte jpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    Exiv2::ExifThumb(exif).setJpegThumbnail(jpeg, sizeof jpeg);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    FilterHostDouble host(6, 4, 3, 8);
    fill(host);
    host.exif.assign(blob.begin(), blob.end());
    setenv("VX_STANDIN_COPY", (root / "handed.tiff").c_str(), 1);
    ASSERT_EQ(host.run(kEntry), 0);
    auto image = Exiv2::ImageFactory::open((root / "handed.tiff").string());
    image->readMetadata();
    Exiv2::ExifData& handed = image->exifData();
    EXPECT_NE(handed.findKey(Exiv2::ExifKey("Exif.Image.Make")), handed.end());
    for (const char* key : {"Exif.Image.Orientation", "Exif.Image.0x0118", "Exif.Image.0x0119"})
        EXPECT_EQ(handed.findKey(Exiv2::ExifKey(key)), handed.end()) << key;
    EXPECT_EQ(Exiv2::ExifThumbC(handed).copy().size_, 0u);
}

TEST_F(FilterTest, NoEditorOrOneThatCannotStart) {
    ns::UserDefaults::standardUserDefaults().removeObjectForKey("VXWorkspaceApplications");
    // Nor on PATH.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::create_directories(root / "empty-bin");
    setenv("PATH", (root / "empty-bin").c_str(), 1);
    {
        FilterHostDouble host(6, 4, 3, 8);
        testing::internal::CaptureStderr();
        EXPECT_EQ(host.run(kEntry), userCanceledErr);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not find CorvaneHDR on your computer."), std::string::npos);
        EXPECT_TRUE(tmpIsEmpty());
    }
    {
        const fs::path broken = root / "broken-editor";
        std::ofstream(broken) << "\x01\x02 not a program";
        fs::permissions(broken, fs::perms::owner_all);
        useEditor(broken.string());
        FilterHostDouble host(6, 4, 3, 8);
        EXPECT_EQ(host.run(kEntry), userCanceledErr);
        EXPECT_TRUE(tmpIsEmpty());
    }
    setenv("PATH", path.c_str(), 1);
}

// Without a setting the editor is looked for beside the filter's bundle, then in the install
// location, then on PATH; the setting, when there is one, wins.
TEST_F(FilterTest, TheEditorIsFoundOnPathAndTheSettingOverridesIt) {
    ns::UserDefaults::standardUserDefaults().removeObjectForKey("VXWorkspaceApplications");
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    fs::copy_file(VX_STANDIN_EDITOR, bin / "CorvaneHDR");
    setenv("PATH", ("relative/bin:" + (root / "empty").string() + ":" + bin.string()).c_str(), 1);
    EXPECT_EQ(vxfilter::editorProgram(), std::optional<std::string>((bin / "CorvaneHDR").string()));
    useEditor(VX_STANDIN_EDITOR);
    EXPECT_EQ(vxfilter::editorProgram(), std::optional<std::string>(VX_STANDIN_EDITOR));
    setenv("PATH", path.c_str(), 1);
}

// A host killed during a hand-over leaves its exchange folder; the next run removes it, and
// leaves those of hosts still running and those still being made.
TEST_F(FilterTest, TheNextRunRemovesTheExchangeFoldersOfHostsThatHaveGone) {
    const std::string live = vxfilter::makeExchangeFolder();
    ASSERT_FALSE(live.empty());
    const fs::path stale = root / "tmp" / "CorvaneHDRPlugin-stale1";
    const fs::path unstamped = root / "tmp" / "CorvaneHDRPlugin-new123";
    const fs::path other = root / "tmp" / "SomethingElse-1";
    for (const fs::path& f : {stale, unstamped, other}) fs::create_directories(f);
    // This process's id with another start time: the id of a host that has gone, taken again.
    std::ofstream(stale / "host") << ::getpid() << " 0\n";
    std::ofstream(stale / "image-1.tiff") << "left over";
    std::ofstream(other / "host") << ::getpid() << " 0\n";
    FilterHostDouble host(6, 4, 3, 8);
    EXPECT_EQ(host.run(kEntry), 0) << editorLog();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(unstamped));
    EXPECT_TRUE(fs::exists(other));
    vxfilter::removeExchangeFolder(live + "/x.vkp");
    EXPECT_FALSE(fs::exists(live));
}

TEST_F(FilterTest, UnwritableExchangeStopsBeforeLaunching) {
    setenv("TMPDIR", (root / "missing").c_str(), 1);
    FilterHostDouble host(6, 4, 3, 8);
    EXPECT_EQ(host.run(kEntry), userCanceledErr);
    EXPECT_FALSE(fs::exists(root / "editor.log"));
}

TEST_F(FilterTest, TheBuiltModuleRunsThroughItsEntryPoint) {
    void* handle = nullptr;
    PluginEntry entry = loadPluginEntry(VX_FILTER_MODULE, &handle);
    ASSERT_TRUE(entry) << ::dlerror();
    FilterHostDouble host(9, 7, 3, 8);
    fill(host);
    host.setBigDocument(false);  // served through the 16-bit rectangles
    const auto before = host.doc;
    // A whole run writes nothing of its own on the host's error output.
    testing::internal::CaptureStderr();
    const int16_t result = host.run(entry);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0) << editorLog();
    EXPECT_EQ(err, "");
    EXPECT_EQ(host.sample(2, 8, 6), 255 - before[2][6 * 9 + 8]);
    ::dlclose(handle);
    // The module stays loaded past the host's close: its singletons live as long as the process.
    void* still = ::dlopen(VX_FILTER_MODULE, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr);
    if (still) ::dlclose(still);
}

// The built module starts the built CorvaneHDR headless in plug-in mode, automatically, as an
// action does. Recording, the application leaves its document at the exchange path and the
// module keeps it in the action; playing that action hands the document back, the application
// reopens it on the new picture and applies its edit: the same action with a raised exposure
// hands back a brighter picture.
TEST_F(FilterTest, EndToEndWithTheBuiltApplication) {
    const fs::path home = root / "home";
    fs::create_directories(home);
    // The application's own settings and files stay in this test's folders.
    useEditor(VX_APP);
    setenv("HOME", home.c_str(), 1);

    // One run on a gradient along x (recording) or y (playing); the kept preset and the mean
    // of the handed-back picture, 0 to 255.
    const auto run = [&](const std::optional<std::vector<uint8_t>>& action, std::vector<uint8_t>* kept,
                         std::vector<std::vector<uint8_t>>* picture) {
        const bool playing = action.has_value();
        void* handle = nullptr;
        PluginEntry entry = loadPluginEntry(VX_FILTER_MODULE, &handle);
        EXPECT_TRUE(entry) << ::dlerror();
        if (!entry) return -1.0;
        FilterHostDouble host(200, 150, 3, 8);
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < 150; ++y)
                for (int x = 0; x < 200; ++x) host.setSample(p, x, y, uint32_t(((playing ? y : x) + p * 40) % 200));
        host.actionHasDescriptor = true;
        host.actionPreset = action;
        host.playInfo = plugInDialogDontDisplay;
        host.playingAction = playing ? 1 : 0;
        const auto before = host.doc;
        clearEditorOutput();
        testing::internal::CaptureStderr();
        const int16_t result = host.run(entry);
        const std::string hostOutput = testing::internal::GetCapturedStderr();
        const std::string log = editorOutput();
        ::dlclose(handle);
        EXPECT_EQ(result, 0) << log;
        EXPECT_EQ(hostOutput, "");
        EXPECT_NE(host.doc, before);
        EXPECT_TRUE(host.recordedPreset) << log;
        if (!host.recordedPreset) return -1.0;
        *kept = *host.recordedPreset;
        EXPECT_NE(std::string(kept->begin(), kept->end()).find(kVXPluginSmartObjectDataKey), std::string::npos);
        EXPECT_EQ(log.find("cannot be read"), std::string::npos) << log;
        // Played, the host's document is what opens, not the handed-over picture alone.
        if (playing) {
            EXPECT_NE(log.find("kVXDocumentDidLoad: Untitled"), std::string::npos) << log;
        }
        *picture = host.doc;
        double sum = 0;
        for (const auto& plane : host.doc)
            for (uint8_t v : plane) sum += v;
        return sum / (3.0 * 200 * 150);
    };
    std::vector<uint8_t> recorded, replayed, brighter;
    std::vector<std::vector<uint8_t>> recordedPicture, replayedPicture, brighterPicture;
    const double first = run(std::nullopt, &recorded, &recordedPicture);
    ASSERT_GT(first, 0);
    std::vector<uint8_t> raised = recorded;
    ASSERT_GT(raiseRecordedExposure(raised, 30.0), 0);
    const double plain = run(recorded, &replayed, &replayedPicture);
    const double looked = run(raised, &brighter, &brighterPicture);
    ASSERT_GT(plain, 0);
    // The host's new picture is what comes back edited, not the recorded one.
    EXPECT_NE(replayedPicture, recordedPicture);
    EXPECT_GT(looked, plain + 5.0);
    // The application keeps its own files in the temporary folder; no exchange folder is left.
    for (const auto& e : fs::directory_iterator(root / "tmp"))
        EXPECT_NE(e.path().filename().string().rfind("CorvaneHDRPlugin-", 0), 0u) << e.path();
}

// On a fresh home, with no setting, the built filter finds the built editor beside its bundle
// (Plug-Ins/ beside the program in the build tree) and the hand-over completes.
TEST_F(FilterTest, TheBuiltFilterFindsTheBuiltEditorWithoutASetting) {
    const fs::path home = root / "home";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    ns::UserDefaults::standardUserDefaults().removeObjectForKey("VXWorkspaceApplications");
    void* handle = nullptr;
    PluginEntry entry = loadPluginEntry(VX_FILTER_MODULE, &handle);
    ASSERT_TRUE(entry) << ::dlerror();
    FilterHostDouble host(120, 80, 3, 8);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x) host.setSample(p, x, y, uint32_t((x + p * 40) % 200));
    // Played without its dialog: the editor applies at once and ends.
    host.actionHasDescriptor = true;
    host.playInfo = plugInDialogDontDisplay;
    const auto before = host.doc;
    clearEditorOutput();
    testing::internal::CaptureStderr();
    const int16_t result = host.run(entry);
    const std::string hostOutput = testing::internal::GetCapturedStderr();
    ::dlclose(handle);
    EXPECT_EQ(result, 0) << hostOutput << editorOutput();
    EXPECT_NE(host.doc, before);
    // Nothing on the host's error output: neither the filter's lines nor the editor's.
    EXPECT_EQ(hostOutput, "");
    // The editor that ran is the application, not the tests' stand-in.
    EXPECT_NE(editorOutput().find(kVXDocumentDidLoad), std::string::npos) << editorOutput();
}

TEST_F(FilterTest, TheWaitWindowShowsTheHostsIcon) {
    int argc = 1;
    char name[] = "vx_psfilter_tests";
    char* argv[] = {name, nullptr};
    QApplication host(argc, argv);
    for (const bool withIcon : {true, false}) {
        SCOPED_TRACE(withIcon);
        QPixmap picture(64, 64);
        picture.fill(Qt::red);
        QApplication::setWindowIcon(withIcon ? QIcon(picture) : QIcon());
        const auto window = vxfilter::makeWaitWindow(!withIcon);
        const auto* icon = window->findChild<QLabel*>("hostIcon");
        const auto* info = window->findChild<QLabel*>("infoField");
        ASSERT_TRUE(icon && info);
        EXPECT_EQ(info->text(), withIcon ? "Plugin started in automatic mode..." : "Plugin started...");
        EXPECT_EQ(window->windowTitle(), "CorvaneHDR");
        EXPECT_TRUE(window->isModal());
        // Without a host icon an empty area of the icon's size stands there.
        EXPECT_EQ(icon->size(), withIcon ? QSize(64, 64) : QSize(50, 50));
        EXPECT_EQ(icon->pixmap().isNull(), !withIcon);
        if (withIcon) {
            EXPECT_EQ(icon->pixmap().toImage().pixelColor(10, 10), QColor(Qt::red));
        }
    }
}
