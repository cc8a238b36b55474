// The batch window in the real application, as a user drives it from the start screen.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestData.h"

#include "Classes/Application/UserStories/BatchProcessing/VXBatchCompletionWindowController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewBracketViewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXCorBatchPreviewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchOptionsViewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessViewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXVelmoraBatchProcessingWindowController.h"
#include "Classes/Application/UserStories/Main/Controllers/VXMainMenuBar.h"
#include "Classes/Application/UserStories/VXVelmoraBatchProcessing.h"
#include "Classes/tests/support/ApplicationScenario.h"
#include "Platform/AppKit/Qt/OpenPanel.h"
#include "Platform/AppKit/Qt/SavePanel.h"
#include "Platform/VXServices/Qt/VXBatchProgressIndicator.h"

namespace fs = std::filesystem;

namespace {

using optiontest::Step;

// Answers the first panel with one folder, later ones with Cancel; counts them all.
class FolderPanel : public ns::OpenPanelPresenter {
public:
    std::string folder;
    // Counts cancelled panels too. A test that starts it at 1 gets Cancel from the first panel on,
    // since the count is raised before it is compared.
    int asked = 0;
    int present(ns::OpenPanel& panel) override {
        if (++asked > 1) return ns::ModalResponseCancel;
        panel.paths = {folder};
        panel.currentDirectory = folder;
        return ns::ModalResponseOK;
    }
};

// Looks below every top-level window for the object name and skips hidden or disabled widgets.
// Null means not ready, so it serves both as a step's condition and as the target of its click.
QWidget* visibleNamed(const char* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QWidget* w : top->findChildren<QWidget*>(name))
            if (w->isVisible() && w->isEnabled()) return w;
    return nullptr;
}

TEST(BatchEndToEnd, TwoBracketsFromTheStartScreenToTwoJPEGs) {
    VX_REQUIRE_TESTDATA(frames, "brackets-realestate-groups");
    vxtest::ScopedUserFolders folders;
    optiontest::prepareApplication(folders);
    const fs::path input = folders.root() / "frames";
    const fs::path output = folders.root() / "out";
    fs::create_directories(input);
    fs::create_directories(output);
    // Two runs of numbers with a gap between them, 6 to 10 and 14 to 16, which are to be found as
    // brackets of five and three.
    for (int i : {6, 7, 8, 9, 10, 14, 15, 16})
        fs::copy_file(frames / (std::to_string(i) + ".jpg"), input / (std::to_string(i) + ".jpg"));
    auto panel = std::make_shared<FolderPanel>();
    panel->folder = input.string();
    const auto previousPanel = ns::setOpenPanelPresenter(panel);
    // The chooser answers with the output folder and shows no dialog. It refers to a local
    // variable, so it has to be removed before the test ends.
    VXVelmoraBatchOptionsViewController::setFolderChooser([&](const std::string&) { return output.string(); });

    // Looked up on each call, because the controller does not exist before the batch button is
    // clicked and is gone again after the report is closed.
    auto window = [] { return VXVelmoraBatchProcessing::sharedBatchProcessing().windowController(); };
    auto page = [&] { return window() ? std::dynamic_pointer_cast<VXCorBatchPreviewController>(window()->batchPreviewViewController()) : nullptr; };
    // Filled by the steps while the scenario runs and compared after it, when the windows they
    // were read from are gone.
    std::vector<size_t> rows;
    std::vector<double> progress;
    bool sawImage = false;
    optiontest::Scenario scenario;
    scenario.steps = {
        {"the start screen's batch button", [] { return visibleNamed("batchProcessingButton"); },
         [] { QTest::mouseClick(visibleNamed("batchProcessingButton"), Qt::LeftButton); }},
        {"the batch window", [&] { return window() && window()->window()->isVisible() && page(); },
         [&] { QTest::mouseClick(page()->loadButton(), Qt::LeftButton); }},
        {"two brackets",
         [&] {
             // Finished parsing, two brackets and two rows are all required: the action reads the
             // rows' grids, which must have been built by then.
             const auto m = page()->model();
             return !m->parsingURLs() && !m->parsingBrackets() && page()->brackets().size() == 2 &&
                    page()->bracketCollectionController().rows().size() == 2;
         },
         [&] {
             for (const auto& grid : page()->bracketCollectionController().collectionViews()) rows.push_back(grid->items().size());
             QTest::mouseClick(page()->processButton(), Qt::LeftButton);
         }},
        {"the options step", [&] { return window()->batchOptionsViewController()->view()->isVisible(); },
         [&] {
             auto options = window()->batchOptionsViewController();
             QTest::mouseClick(options->chooseFolderButton(), Qt::LeftButton);
             // The first type is the one that writes the .jpg files expected at the end.
             options->typePopupButton()->setCurrentIndex(0);
             // Named by a pattern: a prefix, then the source's name and a two-digit counter.
             for (auto [field, text] : {std::pair{options->prefixStringLabel(), "House-"}, std::pair{options->suffixStringLabel(), "_{##}"}}) {
                 // The old text is selected so that typing replaces it. For source 8 in the first
                 // bracket, "House-" and "_{##}" give "House-8_01".
                 field->setFocus();
                 field->selectAll();
                 QTest::keyClicks(field, text);
             }
             QTest::mouseClick(options->startButton(), Qt::LeftButton);
         }},
        {"the success report",
         [&] {
             // This condition also takes samples each time it is polled: a progress value is noted
             // only when it differs from the last one, and a single preview picture seen at any
             // time is enough.
             auto step = window()->batchProcessViewController();
             const double v = step->progressIndicator()->currentValue();
             if (progress.empty() || progress.back() != v) progress.push_back(v);
             sawImage = sawImage || !step->previewImageView()->pixmap().isNull();
             return step->completionWindowController() && step->completionWindowController()->window()->isVisible();
         },
         [&] {
             auto report = window()->batchProcessViewController()->completionWindowController();
             // The report must be the one for a finished run; its Back button then closes the
             // batch window and leads to the start screen.
             EXPECT_EQ(report->type(), VXBatchCompletionWindowController::TypeFinished);
             QTest::mouseClick(report->backButton(), Qt::LeftButton);
         }},
        // Over the start screen the open panel follows (cancelled here), and the screen stays.
        {"the open panel over the start screen again",
         [&] { return !window() && panel->asked == 2 && visibleNamed("batchProcessingButton"); }, [] {}},
    };
    scenario.run({});
    // Both hooks are global and are put back before the first fatal check, which would leave the
    // test and skip them.
    ns::setOpenPanelPresenter(previousPanel);
    VXVelmoraBatchOptionsViewController::setFolderChooser(nullptr);
    ASSERT_TRUE(scenario.finished()) << scenario.failure << " (step " << scenario.next << ")";
    EXPECT_EQ(rows, (std::vector<size_t>{5, 3}));
    // One unit for each bracket: 0 at the start, 1 after the first and 2 at the end, with no value
    // repeated or skipped.
    EXPECT_EQ(progress, (std::vector<double>{0, 1, 2}));
    EXPECT_TRUE(sawImage);
    std::vector<std::string> written;
    for (const auto& e : fs::directory_iterator(output)) written.push_back(e.path().filename().string());
    // A directory is listed in no fixed order. Sorted as text, "House-15_02.jpg" comes before
    // "House-8_01.jpg", as "1" is less than "8".
    std::sort(written.begin(), written.end());
    // Each result is named after its bracket's middle frame, 8 of 6 to 10 and 15 of 14 to 16,
    // while the counter follows the order of the brackets.
    EXPECT_EQ(written, (std::vector<std::string>{"House-15_02.jpg", "House-8_01.jpg"}));
    EXPECT_EQ(panel->asked, 2);
}

// The File menu's item of the menu bar, opened as a user opens it; none when it is not there.
QAction* fileMenuItem(const QString& title) {
    QMenuBar* bar = VXMainMenuBar::shared() ? VXMainMenuBar::shared()->menuBar() : nullptr;
    if (!bar) return nullptr;
    for (QAction* top : bar->actions()) {
        QMenu* menu = top->menu();
        // The "&" that marks a letter is taken out of a copy of the text, so "&File" matches and
        // the menu itself is unchanged.
        if (!menu || top->text().remove('&') != "File") continue;
        // Sent before the items are read, so that whatever prepares the menu on opening has run
        // and their enabled state is current.
        emit menu->aboutToShow();
        for (QAction* action : menu->actions())
            if (action->text().remove('&').startsWith(title)) return action;
    }
    return nullptr;
}

// On the start screen, before any picture: File > Batch Processing... and its key each open the
// batch window, as the screen's own button does.
TEST(BatchEndToEnd, TheFileMenuAndItsKeyOpenTheBatchWindowFromTheStartScreen) {
    vxtest::ScopedUserFolders folders;
    optiontest::prepareApplication(folders);
    auto panel = std::make_shared<FolderPanel>();
    panel->asked = 1;  // every open panel is cancelled
    const auto previousPanel = ns::setOpenPanelPresenter(panel);
    auto window = [] { return VXVelmoraBatchProcessing::sharedBatchProcessing().windowController(); };
    auto shown = [&] { return window() && window()->window()->isVisible(); };
    // Closes the batch window from its first page, which leads to an open panel over the start
    // screen; the panel's count tells the later steps that this has happened.
    auto closeIt = [&] { QTest::mouseClick(window()->batchPreviewViewController()->closeButton(), Qt::LeftButton); };
    bool enabledInMenu = false;
    optiontest::Scenario scenario;
    scenario.steps = {
        {"the start screen", [] { return visibleNamed("batchProcessingButton") && fileMenuItem("Batch Processing"); },
         [&] {
             QAction* item = fileMenuItem("Batch Processing");
             // Noted before the trigger, because a disabled action ignores it: the scenario would
             // then stop at the next step, and this value tells why.
             enabledInMenu = item->isEnabled();
             item->trigger();
         }},
        {"the batch window from the menu", shown, closeIt},
        {"the start screen again, once the open panel that follows was cancelled",
         [&] { return !window() && panel->asked >= 2 && visibleNamed("batchProcessingButton"); },
         [] {
             // A key press needs a receiver, and after a window has closed there may be no focus
             // widget; the start screen's window takes it then.
             QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget()
                                                          : visibleNamed("batchProcessingButton")->window();
             QTest::keyClick(focus, Qt::Key_B, Qt::ControlModifier);
         }},
        {"the batch window from Ctrl+B", shown, closeIt},
        {"the start screen at the end", [&] { return !window() && panel->asked >= 3; }, [] {}},
    };
    scenario.run({});
    // Put back before the checks, so a failed one cannot leave this panel in place for later
    // tests.
    ns::setOpenPanelPresenter(previousPanel);
    EXPECT_TRUE(enabledInMenu);
    ASSERT_TRUE(scenario.finished()) << scenario.failure << " (step " << scenario.next << ")";
}

}  // namespace
