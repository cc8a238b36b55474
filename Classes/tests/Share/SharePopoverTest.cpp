/*
 * Exercises the share popover without a share model: the tests supply the handlers that prepare
 * files and the callbacks that hear of completion. Items are performed directly, their command
 * lines land in a recording runner, and the web target stores what it was given in the fixture.
 * The last test also opens the popover on a real widget to check where the panel and its arrow
 * come to lie.
 */
#include <QWidget>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Classes/Application/Models/VX2018ShareMenuController.h"
#include "Platform/VXServices/VXShareManager.h"
#include "Platform/tests/support/RecordingShareRunner.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace fs = std::filesystem;

namespace {

// Registers one web target and installs one viewer, which gives the popover a small, known list.
// The target's handler writes into the fixture, so a test can see which files it was handed.
class SharePopoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Keeps the machine's own programs out of Open In, so Viewer is the one entry to expect.
        setenv("XDG_DATA_DIRS", (folders.root() / "system").c_str(), 1);
        fs::create_directories(folders.dataHome() / "applications");
        std::ofstream(folders.dataHome() / "applications/viewer.desktop")
            << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\nMimeType=image/tiff;\n";
        previous = VXShareManager::sharedManager().setRunner(runner);
        // Registered before a test creates its popover, since the popover lists the targets it
        // finds in the manager. The last of the four strings, share_smugmug, is the image name the
        // menu item ends up with.
        VXShareManager::sharedManager().addSharingWithIdentifier(
            "SmugMug", "SmugMug", "share_smugmug_icon", "share_smugmug", [this](const ns::Array& items) { smugMug = items; });
    }
    void TearDown() override {
        VXShareManager::sharedManager().setRunner(previous);
        unsetenv("XDG_DATA_DIRS");
    }
    // Turns separators into "-", so one comparison covers the titles, their order and the
    // grouping.
    static std::vector<QString> titles(const std::vector<std::shared_ptr<VXSuperMenuItem>>& items) {
        std::vector<QString> out;
        for (const auto& i : items) out.push_back(i->isSeparatorItem() ? QString("-") : i->title());
        return out;
    }
    vxtest::ScopedUserFolders folders;
    std::shared_ptr<vxtest::RecordingShareRunner> runner = std::make_shared<vxtest::RecordingShareRunner>();
    std::shared_ptr<VXShareManager::Runner> previous;
    ns::Array smugMug;
};

// Makes a prepare handler that has its file ready and calls the completion before it returns, so a
// test can check results right after perform. The path is held by value and outlives the caller's
// string.
VXSharePrepareHandler preparing(const std::string& path) {
    return [path](auto completion) { completion(ns::Array{ns::Value(path)}); };
}

}  // namespace

// Compares the complete item list without and with a default mail program, then the look of the
// menu.
TEST_F(SharePopoverTest, ListsExportServicesAndOpenInWithMailOnlyWhenDefault) {
    auto popover = VX2018ShareMenuController::create();
    EXPECT_EQ(titles(popover->items()),
              (std::vector<QString>{"Export to Image...", "-", "SmugMug", "-", "Open In"}));
    // The last entry has to be the arrow kind of item; the cast gives null for any other, and the
    // assertion stops the test before its fields are read.
    const auto openIn = std::dynamic_pointer_cast<VX2018ShareMenuController::ArrowItem>(popover->items().back());
    ASSERT_TRUE(openIn);
    EXPECT_EQ(openIn->arrowImageName, "export_menu_arrow");
    EXPECT_EQ(openIn->highlightedArrowImageName, "export_menu_arrow");
    ASSERT_EQ(openIn->submenu(), popover->exportMenu());
    EXPECT_EQ(titles(popover->exportMenu()->items()), std::vector<QString>{"Viewer"});
    EXPECT_EQ(popover->sharingMenuItems()[0]->imageName(), "share_smugmug");

    runner->mailHandler = "mail.desktop\n";
    // A second popover is created once the handler is known, and Mail takes its place before the
    // web target.
    auto withMail = VX2018ShareMenuController::create();
    EXPECT_EQ(titles(withMail->items()),
              (std::vector<QString>{"Export to Image...", "-", "Mail", "SmugMug", "-", "Open In"}));

    // The style: toolbar popover, radius 5, items flush left in 11 points with short separators;
    // the Open In submenu sits one radius to the left.
    EXPECT_EQ(withMail->settings()->cornerRadius, 5);
    EXPECT_EQ(withMail->settings()->menuItemSettings->leftMargin, 0);
    EXPECT_EQ(withMail->settings()->menuItemSettings->font.pointSize(), 11);
    EXPECT_EQ(withMail->settings()->menuItemSettings->separatorHeight, 6);
    EXPECT_EQ(withMail->exportMenu()->settings()->popoverOffset, QPointF(-5, 0));
}

// Two prepare handlers are set, one for everything and one for the e-mail service. The file name
// each receiver gets tells which handler ran: .jpeg for Mail, .tiff for SmugMug and Viewer.
TEST_F(SharePopoverTest, TheEmailHandlerReplacesTheGeneralOneThereOnly) {
    runner->mailHandler = "mail.desktop\n";
    auto popover = VX2018ShareMenuController::create();
    std::vector<std::string> done;
    popover->setPrepareImagesHandler(preparing("/t/Photo_edit.tiff"));
    popover->setPrepareImagesHandlerForShareServiceTypes(preparing("/t/Photo_edit.jpeg"), {VXSharingServiceNameComposeEmail});
    popover->setSharingCompletion([&](const VXSharingObject& o) { done.push_back("share:" + o.title()); });
    popover->setOpenInCompletion([&](const VXSharingObject& o) { done.push_back("open:" + o.title()); });

    // Performs Mail and then SmugMug; with Viewer after them this gives the order expected in
    // done.
    for (const auto& item : popover->sharingMenuItems()) item->perform();
    popover->exportMenuItems()[0]->perform();
    // Three items were performed but two commands are expected, as SmugMug is served by its
    // registered handler and starts no program.
    EXPECT_EQ(runner->launched, (std::vector<std::vector<std::string>>{{"xdg-email", "--attach", "/t/Photo_edit.jpeg"},
                                                                       {"viewer", "/t/Photo_edit.tiff"}}));
    EXPECT_EQ(smugMug, (ns::Array{ns::Value("/t/Photo_edit.tiff")}));
    // Items from the sharing list report to the sharing completion and those from Open In to the
    // other one, so the prefixes show that neither callback hears the other's items.
    EXPECT_EQ(done, (std::vector<std::string>{"share:Mail", "share:SmugMug", "open:Viewer"}));
}

TEST_F(SharePopoverTest, ExportToImageRunsTheCallbackAndReleasesTheItem) {
    auto popover = VX2018ShareMenuController::create();
    int exports = 0;
    popover->exportToImageCallback = [&](VXSuperMenuItem&) { ++exports; };
    auto item = popover->items().front();
    // Sets the item as if it were switched on; performing it has to bring the state back to 0, or
    // it would stay marked after the export.
    item->setState(1);
    item->perform();
    EXPECT_EQ(exports, 1);
    EXPECT_EQ(item->state(), 0);
    popover->exportToImageCallback = nullptr;
    item->perform();  // no callback: nothing breaks
    EXPECT_EQ(exports, 1);

    // The panel hangs from the sender's left edge at every showing, the first too (when the
    // content view has not been laid out yet), its arrow over the sender's middle, whatever the
    // sender's width.
    QWidget window;
    window.setGeometry(40, 30, 600, 300);
    // The window is its parent and deletes it, so there is no delete here.
    auto* sender = new QWidget(&window);
    sender->setGeometry(250, 10, 200, 30);
    window.show();
    int closed = 0;
    popover->closeCallback = [&] { ++closed; };
    // A wide and a narrow sender tell the left edge and the middle apart: the panel keeps starting
    // at the sender's left edge, while the arrow has to move from 100 to 30 points beside it.
    for (int width : {200, 60}) {
        sender->resize(width, 30);
        popover->show(sender);
        ASSERT_TRUE(popover->shownPopoverController());
        const QWidget* panel = popover->shownPopoverController()->popoverWindow();
        ASSERT_TRUE(panel && panel->isVisible());
        EXPECT_EQ(panel->x(), sender->mapToGlobal(QPoint(0, 0)).x()) << width;
        // Borrowed from the popover and used just within this round, before close ends the
        // showing.
        const auto* shown = popover->shownPopoverController().get();
        // An arrow without a position of its own sits in the middle of the panel, so half the
        // panel's width stands in for it. One point of tolerance absorbs rounding.
        EXPECT_NEAR(panel->x() + shown->arrowPosition().value_or(panel->width() / 2.0),
                    sender->mapToGlobal(QPoint(0, 0)).x() + width / 2.0, 1.0)
            << width;
        // The sender is 30 high, so its point (0, 30) marks the lower edge, and the panel may not
        // start above it.
        EXPECT_GE(panel->y(), sender->mapToGlobal(QPoint(0, 30)).y());
        popover->close();
    }
    // One call for each of the two showings.
    EXPECT_EQ(closed, 2);
}
