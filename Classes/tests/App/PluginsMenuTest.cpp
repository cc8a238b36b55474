#include <QMenu>
#include <algorithm>

#include "App/AppFixture.h"
#include "Classes/Service/Services/VXMenuTags.h"
#include "HelperProjects/VXPSPluginLauncher/VXPSPluginsHelper.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "Classes/Application/UserStories/VXProgress.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/VXServices/VXSPluginsInstaller.h"
#include "support/TestData.h"
#include "Classes/Service/Services/VXExportService.h"

using namespace apptest;

namespace {

// Every sibling product counts as installed; nothing else of the desktop is asked.
struct SiblingsInstalled : ns::Workspace::Backend {
    std::optional<std::string> urlForApplicationWithBundleIdentifier(const std::string& id) override {
        return "/opt/" + id;
    }
    std::vector<ns::RunningApplicationInfo> runningApplicationsWithBundleIdentifier(const std::string&) override {
        return {};
    }
    bool terminate(const ns::RunningApplicationInfo&) override { return false; }
    bool launchApplication(const std::string&) override { return false; }
    bool openURL(const std::string&) override { return false; }
    bool selectFile(const std::string&, const std::string&) override { return false; }
};

QAction* actionWithText(QMenu* menu, const QString& text) {
    if (!menu) return nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// The picture after an inverting filter's layer: the negative of the one before. The new layer
// keeps the default tone sub-layers of an image layer, which move the brightest samples a
// little; everything else is the plain negative.
void expectNegative(const QImage& before, const QImage& after) {
    ASSERT_FALSE(before.isNull());
    ASSERT_EQ(after.size(), before.size());
    int worst = 0, close = 0, samples = 0;
    for (int gy = 1; gy < 8; ++gy)
        for (int gx = 1; gx < 8; ++gx) {
            const QPoint at(before.width() * gx / 8, before.height() * gy / 8);
            const QRgb b = before.pixel(at), a = after.pixel(at);
            const int off = std::max({std::abs(255 - qRed(b) - qRed(a)), std::abs(255 - qGreen(b) - qGreen(a)),
                                      std::abs(255 - qBlue(b) - qBlue(a))});
            worst = std::max(worst, off);
            close += off <= 3;
            ++samples;
        }
    EXPECT_LE(worst, 16);
    EXPECT_GE(close * 10, samples * 9);
}

// The people brackets merged in the editor, and what a filter's run from a menu is measured by:
// the picture, the layers and the history before it.
class PluginsMenuRun : public RealApplication {
protected:
    void openBrackets(const fs::path& folder) {
        std::vector<std::string> brackets;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".JPG") brackets.push_back(e.path().string());
        std::sort(brackets.begin(), brackets.end());
        openEditor(brackets);
        doc_ = document();
        ASSERT_TRUE(doc_);
        bool arrived = false;
        const QImage before = exportRender(*doc_, arrived);  // filled in place when the export arrives
        ASSERT_TRUE(pump([&] { return arrived; }));
        ASSERT_FALSE(before.isNull());
        before_ = before;
        layers_ = doc_->imageProcessor()->layers().size();
        level_ = doc_->historyManager()->currentLevelOfHistory();
    }

    // Chooses the filter's item and waits for its layer (or an alert).
    void run(QAction* item) {
        item->trigger();
        ASSERT_TRUE(pump([&] {
            return !alerts->shown.empty() ||
                   (doc_->imageProcessor()->layers().size() == layers_ + 1 && !VXProgress::isProgressActive(window()));
        }));
    }

    // The inverting filter came back as one new layer and one step, and the layer covers the picture
    // with its negative once the processor has said that its state changed (which drops the export
    // kept from before).
    void expectOneNegativeLayerInOneStep() {
        ASSERT_TRUE(alerts->shown.empty()) << alerts->shown.front().messageText;
        ASSERT_EQ(doc_->imageProcessor()->layers().size(), layers_ + 1);
        EXPECT_EQ(doc_->historyManager()->currentLevelOfHistory(), level_ + 1);
        ASSERT_TRUE(pump([&] { return !doc_->exportService()->exportImage(); }));
        bool arrived = false;
        const QImage after = exportRender(*doc_, arrived);
        ASSERT_TRUE(pump([&] { return arrived; }));
        expectNegative(before_, after);
    }

    std::shared_ptr<VXDocument> doc_;
    QImage before_;
    size_t layers_ = 0;
    uint64_t level_ = 0;
};

}  // namespace

#ifdef VX_TEST_FILTERS_DIR
// A sibling product's filter, found in the "Plug-Ins" folder of its support folder, runs from the
// main menu's Plugins menu on the merged picture and comes back as one new layer and one step.
TEST_F(PluginsMenuRun, ThePluginsMenuRunsASiblingsFilterFromItsPlugInsFolderAsOneNewLayer) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    const fs::path plugIns = fs::path(VXSPluginsInstaller::VXApplicationSupportFolderPath()) / "Vividor" / "Plug-Ins";
    fs::create_directories(plugIns);
    fs::copy(fs::path(VX_TEST_FILTERS_DIR) / "VXTestInvert.plugin", plugIns / "VXTestInvert.plugin",
             fs::copy_options::recursive);
    const auto previousWorkspace = ns::Workspace::setBackend(std::make_shared<SiblingsInstalled>());
    ASSERT_NO_FATAL_FAILURE(openBrackets(folder));

    QAction* vividor = actionWithText(openedMenu(VXMenuTagPlugins), "Vividor");
    ASSERT_TRUE(vividor);
    ASSERT_TRUE(vividor->isEnabled());
    ASSERT_NO_FATAL_FAILURE(run(vividor));
    ns::Workspace::setBackend(previousWorkspace);
    ASSERT_NO_FATAL_FAILURE(expectOneNegativeLayerInOneStep());
    EXPECT_EQ(doc_->imageProcessor()->activeLayer()->name(),
              VXPSPluginsHelper::newTextureLayerNameForMenuItem(VXMenuItemPluginVividor));
}

// With filter bundles in the scanned folder, the Plugins menu's "Other" lists them after Open
// Plugin...; choosing one runs it on the picture as one new layer and one step, and it is then
// among the filters used last.
TEST_F(PluginsMenuRun, AScannedFilterIsListedUnderOtherAndRunsOnThePicture) {
    VX_REQUIRE_TESTDATA(folder, "brackets-ghost-people");
    const fs::path system = folders.root() / "system";
    const fs::path scanned = system / "Adobe" / "Plug-Ins" / "Effects";
    fs::create_directories(scanned);
    fs::copy(fs::path(VX_TEST_FILTERS_DIR) / "VXTestInvert.plugin", scanned / "VXTestInvert.plugin",
             fs::copy_options::recursive);
    setenv("XDG_DATA_DIRS", system.c_str(), 1);
    VXPSPluginsHelper::resetLists();
    ASSERT_NO_FATAL_FAILURE(openBrackets(folder));

    QAction* other = actionWithText(openedMenu(VXMenuTagPlugins), "Other");
    ASSERT_TRUE(other && other->menu());
    emit other->menu()->aboutToShow();
    QStringList titles;
    for (QAction* a : other->menu()->actions()) titles << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(titles, (QStringList{"Open Plugin...", "-", "Invert Colors"}));
    QAction* invert = actionWithText(other->menu(), "Invert Colors");
    ASSERT_TRUE(invert && invert->isEnabled());
    ASSERT_NO_FATAL_FAILURE(run(invert));
    unsetenv("XDG_DATA_DIRS");
    ASSERT_NO_FATAL_FAILURE(expectOneNegativeLayerInOneStep());
    const auto recent = VXPSPluginsHelper::recentPluginsInfo();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(VXPSPluginsHelper::nameOf(recent.front()), "Invert Colors");
    EXPECT_TRUE(actionWithText(openedMenu(VXMenuTagPlugins), "Invert Colors"));
}
#endif
