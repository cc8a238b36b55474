#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/HDRMerge/VXHDRMergeViewController.h"
#include "Classes/Common/VXCanvasImage.h"
#include "Classes/tests/support/Slowdown.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainMenuBar.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainMenuController.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainViewController.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/Application/UserStories/VXStartView.h"
#include "Classes/Application/Window/VXWindowController.h"
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Application/UserStories/VXApplicationMain.h"
#include "Classes/Application/UserStories/VXCorDocumentController.h"
#include "Classes/Application/UserStories/VXEngineStartup.h"
#include "Classes/Common/VXImageUtils+Cache.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Classes/Common/Views/VXButton.h"
#include "support/ApplicationScenario.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/AppKit/Event.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Qt/Application.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/AppKit/Qt/PrintOperation.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "support/ScriptedSavePanels.h"

namespace apptest {

namespace fs = std::filesystem;

// The full-size render the export command writes, as 8-bit sRGB.
inline QImage exportRender(VXDocument& document, bool& arrived) {
    QImage result;
    arrived = false;
    const ns::Size size = document.imageProcessor()->imageSize();
    document.generateImageForExport(
        [&](imageio::ImageRef image) {
            if (image) result = VXCanvasImage::rasterFromBitmap(*image);
            arrived = true;
        },
        size, 1, 8);
    return result;
}

inline std::vector<std::string> layerNames(VXDocument& document) {
    std::vector<std::string> names;
    for (const auto& layer : document.imageProcessor()->layers()) names.push_back(layer ? layer->name() : "");
    return names;
}

using testsupport::kSlowdown;

// A test that keeps a canvas picture to compare a later one with waits for this first: the zoom
// label faded (it stays a few seconds after the first fit, longer than a render on a loaded
// machine) and the same picture on grabs half a second apart (a quick preview comes before the
// full one).
inline std::function<bool()> canvasSettles(std::function<QImage()> grab) {
    return [grab = std::move(grab), last = QImage(), since = std::chrono::steady_clock::now()]() mutable {
        auto main = optiontest::mainViewController();
        auto preview = main ? std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler()) : nullptr;
        QWidget* zoom = preview ? preview->scaleLabelBackground() : nullptr;
        if (!zoom || (zoom->isVisible() && VXPreviewViewController::scaleLabelOpacity(zoom) > 0)) {
            since = std::chrono::steady_clock::now();
            return false;
        }
        QImage now = grab();
        if (now.isNull() || now != last) {
            last = now;
            since = std::chrono::steady_clock::now();
            return false;
        }
        return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(500) * kSlowdown;
    };
}

// What the canvas of the document's window shows.
inline QImage canvasPixels() {
    auto main = optiontest::mainViewController();
    QWidget* canvas = main && main->previewHandler() ? main->previewHandler()->contentView() : nullptr;
    return canvas ? canvas->grab().toImage() : QImage();
}

inline int maxDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// The mean over pixels and channels of the absolute difference: a lossy file of the same picture
// stays low where its worst pixel does not.
inline double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 256;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// A double click at the widget's centre as the window system delivers it: press and release,
// then the second press as a double-click event and its release. The widget is looked up again
// for the second click, as the first one may rebuild it (a catalogue row's click filters the list).
inline void doubleClickAsDelivered(const std::function<QWidget*()>& widget) {
    const QPoint centre = widget()->rect().center();
    QTest::mouseClick(widget(), Qt::LeftButton, {}, centre);
    QCoreApplication::processEvents();
    QTest::mouseDClick(widget(), Qt::LeftButton, {}, centre);
    QTest::mouseRelease(widget(), Qt::LeftButton, {}, centre);
}

// Open panels answered from a script, every panel kept.
struct ScriptedOpenPanels : ns::OpenPanelPresenter {
    std::vector<std::string> answer;  // empty: Cancel
    int asked = 0;
    int present(ns::OpenPanel& panel) override {
        ++asked;
        panel.paths = answer;
        return answer.empty() ? ns::ModalResponseCancel : ns::ModalResponseOK;
    }
};

struct CountingPrints : ns::PrintPresenter {
    int runs = 0;
    bool run(ns::PrintOperation&, QWidget*) override {
        ++runs;
        return true;
    }
};

// The whole application as main() builds it (engine, document controller, menu bar, window,
// injector, real documents and processors) on the offscreen platform, in fresh user folders with
// the shipped resources. Dialogs are answered by scripts; the event loop is driven by the test.
class RealApplication : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        fs::remove_all(folders.resources(), ec);
        fs::create_directory_symlink(fs::path(VX_SOURCE_DIR) / "Resources", folders.resources());
        ns::Application::sharedApplication().resetForTesting();
        VXEngineStartup::shared() = VXEngineStartup::defaults();
        ns::setAlertPresenter(alerts);
        previousSave = ns::setSavePanelPresenter(savePanels);
        previousOpen = ns::setOpenPanelPresenter(openPanels);
        previousPrint = ns::setPrintPresenter(prints);
    }
    void TearDown() override {
        // Thumbnails the merge dialog still loads finish before the window they belong to goes
        // (the application's own wait for its queues at quit is not there yet).
        VXImageUtilsCache::loadThumbOperationQueue().waitUntilAllOperationsAreFinished();
        QCoreApplication::processEvents();
        if (run) {
            ns::Application::sharedApplication().terminate(nullptr);
            run->finish(0);
            run.reset();
        }
        ns::Application::sharedApplication().resetForTesting();
        ns::setAlertPresenter(nullptr);
        ns::setSavePanelPresenter(previousSave);
        ns::setOpenPanelPresenter(previousOpen);
        ns::setPrintPresenter(previousPrint);
        VXSPluginModeManager::sharedManager().readArguments({});
    }

    // The shipped bracket, copied into the test's folder.
    std::vector<std::string> samples() {
        std::vector<std::string> files;
        for (int i = 1; i <= 3; ++i) {
            const std::string name = "sample_bracket_" + std::to_string(i) + ".tif";
            const fs::path to = folders.root() / name;
            fs::copy_file(fs::path(VX_SOURCE_DIR) / "Resources" / "Sample Image" / name, to,
                          fs::copy_options::overwrite_existing);
            files.push_back(to.string());
        }
        return files;
    }

    // Sample files copied into the test's folder.
    std::vector<std::string> copied(const fs::path& from, std::initializer_list<const char*> names) {
        std::vector<std::string> files;
        for (const char* name : names) {
            fs::copy_file(from / name, folders.root() / name, fs::copy_options::overwrite_existing);
            files.push_back((folders.root() / name).string());
        }
        return files;
    }

    void launch(const std::vector<std::string>& args) {
        storage = {"CorvaneHDR"};
        storage.insert(storage.end(), args.begin(), args.end());
        argv.clear();
        for (auto& a : storage) argv.push_back(a.data());
        argv.push_back(nullptr);
        run = VXApplicationRun::launch(int(storage.size()), argv.data());
    }
    // The status main() would return once the application has quit.
    int exitStatus() {
        const int status = run->finish(ns::Application::sharedApplication().exitStatus());
        run.reset();
        return status;
    }

    // Runs the event loop until the condition holds; false after two minutes (a hang, not a
    // slow machine: every step here takes seconds at most), longer under the sanitizer.
    static bool pump(const std::function<bool()>& done, std::chrono::seconds bound = std::chrono::seconds(120)) {
        bound *= kSlowdown;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    std::shared_ptr<VXCorDocumentController> controller() const {
        return std::dynamic_pointer_cast<VXCorDocumentController>(ns::Application::sharedApplication().delegate());
    }
    std::shared_ptr<VXDocument> document() const {
        auto c = controller();
        return c ? std::dynamic_pointer_cast<VXDocument>(c->currentMainModel()) : nullptr;
    }
    VXMode mode() const {
        auto d = document();
        auto s = d ? d->appState() : nullptr;
        return s ? s->currentMode() : VXModeUnknown;
    }

    // The document's window.
    QWidget* window() const {
        auto d = document();
        return d && d->appState() ? d->appState()->currentWindow() : nullptr;
    }
    // What the tour's Skip does.
    void skipTour() {
        ASSERT_TRUE(pump([&] { return mode() == VXModeOnboarding; }));
        VXOnboardingViewController::setOnboardingAlreadyShown();
        document()->appState()->transitStartWithRelease(VXModeLoad);
    }
    // From the merge dialog to the loaded editor.
    void pressCreate() {
        ASSERT_TRUE(pump([&] {
            auto dialog = controller()->hdrMergeHandler();
            return dialog && dialog->createButton() && dialog->createButton()->isEnabled();
        }));
        auto dialog = controller()->hdrMergeHandler();
        dialog->onReaction(dialog->createButton());
        ASSERT_TRUE(pump([&] {
            auto d = document();
            return d && d->documentLoaded() && mode() == VXModeHand;
        }));
    }
    void openEditor(const std::vector<std::string>& args) {
        launch(args);
        skipTour();
        pressCreate();
    }

    // Ctrl+S on the current document, the panel answered with `package`; returns once it is
    // written and the document counts as saved.
    void saveWithCtrlS(const fs::path& package) {
        auto doc = document();
        ASSERT_TRUE(doc);
        savePanels->path = package.string();
        ASSERT_TRUE(pressKey("s", kCommand));
        ASSERT_TRUE(pump([&] { return fs::exists(package) && !doc->isDocumentEdited(); }));
    }
    // Quit from the menu with nothing left to ask: the application ends at once, with status 0.
    void quitAtOnce() {
        auto& app = ns::Application::sharedApplication();
        app.terminate(nullptr);
        ASSERT_TRUE(app.isTerminated());
        EXPECT_EQ(exitStatus(), 0);
    }

    // A key press as the window hands it to the main menu.
    static bool pressKey(const std::string& key, uint64_t modifiers) {
        ns::Event e;
        e.characters = e.charactersIgnoringModifiers = key;
        e.modifierFlags = modifiers;
        return VXMainMenuBar::performMainMenuKeyEquivalent(e);
    }
    static constexpr uint64_t kCommand = 0x100000, kShift = 0x20000;

    // The bar's menu of that tag, validated as when it opens.
    static QMenu* openedMenu(int64_t tag) {
        QMenu* menu = VXMainMenuBar::shared() ? VXMainMenuBar::shared()->menuWithTag(tag) : nullptr;
        if (menu) emit menu->aboutToShow();
        return menu;
    }
    static QAction* actionOf(QMenu* menu, const char* property, const QString& value) {
        if (!menu) return nullptr;
        for (QAction* a : menu->actions())
            if (a->property(property).toString() == value) return a;
        return nullptr;
    }
    // The top bar's button of that title in the document's window.
    QAbstractButton* topbarButton(const QString& title) const {
        auto d = document();
        QWidget* window = d && d->appState() ? d->appState()->currentWindow() : nullptr;
        if (!window) return nullptr;
        for (auto* b : window->findChildren<QAbstractButton*>())
            if (b->text() == title && b->isVisibleTo(window)) return b;
        return nullptr;
    }

    vxtest::ScopedUserFolders folders;
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts =
        std::make_shared<ns::ScriptedAlertPresenter>([this](const ns::Alert& a) { return answer ? answer(a) : a.answerWithoutUser; });
    std::function<int(const ns::Alert&)> answer;
    std::shared_ptr<ScriptedSavePanels> savePanels = std::make_shared<ScriptedSavePanels>();
    std::shared_ptr<ScriptedOpenPanels> openPanels = std::make_shared<ScriptedOpenPanels>();
    std::shared_ptr<CountingPrints> prints = std::make_shared<CountingPrints>();
    std::shared_ptr<ns::SavePanelPresenter> previousSave;
    std::shared_ptr<ns::OpenPanelPresenter> previousOpen;
    std::shared_ptr<ns::PrintPresenter> previousPrint;
    std::vector<std::string> storage;
    std::vector<char*> argv;
    std::unique_ptr<VXApplicationRun> run;
};

}  // namespace apptest
