/*
 * Drives the plug-ins install window through its public calls and checks what its labels, marks
 * and button show afterwards. Some tests hand the window a fake installer steered by flags, others
 * let it make its own. Loading the interface sends the status requests, and the answers come back
 * through handlers run by the main run loop, so a test has to pump that loop before it reads a
 * label. A test that listens in wraps the handler already set and calls it on, because the window
 * depends on it.
 */
#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/VXVelmoraPluginsInstallWindow.h"
#include "Platform/Foundation/RunLoop.h"

namespace {

using Host = VXSPluginHost;
constexpr const char* kUUID = "5B0F7A2E-8C1D-4E63-9A47-2D6C1B8E0F35";

// An installer that knows some hosts as installed, records what the window asked of it in order,
// and notes the thread of every status update.
struct FakeInstaller : VXSPluginsInstaller {
    // Indexed by the numeric value of Host, which must therefore lie between 0 and 3. Atomic, so a
    // check on another thread can read an answer while the test changes it.
    std::array<std::atomic<bool>, 4> installed{};
    std::atomic<bool> outOfDate{false};
    // Has no lock, so requests must come from one thread at a time.
    std::vector<std::string> asked;

    void setInstalled(Host h, bool v) { installed[static_cast<std::size_t>(h)] = v; }
    void checkAndUpdatePluginsAsync() override {
        // Logged before the base class does its work, so the list holds the order of requests, not
        // the order in which answers arrive.
        asked.push_back("update");
        VXSPluginsInstaller::checkAndUpdatePluginsAsync();
    }
    void validateInstallStatusAsync(Host h) override {
        asked.push_back("validate" + std::to_string(static_cast<int>(h)));
        VXSPluginsInstaller::validateInstallStatusAsync(h);
    }

protected:
    // The base class still runs its own asynchronous path; this answer and the next are where the
    // flags steer it.
    bool checkInstalled(Host h) override { return installed[static_cast<std::size_t>(h)]; }
    bool needsReinstall() override { return outOfDate; }
};

// Pumps the main queue until every status update the window asked for has arrived.
bool deliverUpdates(VXSPluginsInstaller& installer, std::size_t expected) {
    std::size_t seen = 0;
    auto previous = installer.statusDidChange;
    // The window's own handler runs before the count goes up, so once the count is reached the
    // labels are up to date. Only updates delivered from here on are counted.
    installer.statusDidChange = [&, previous](Host h) {
        previous(h);
        ++seen;
    };
    const bool ok = ns::RunLoop::main().runUntil([&] { return seen >= expected; });
    // The wrapper refers to seen, which dies with this call; left in place, it would make a later
    // update write to a dead local.
    installer.statusDidChange = previous;
    return ok;
}

// The application's window with a status wording the test can lengthen.
struct Window : VXVelmoraPluginsInstallWindow {
    using VXVelmoraPluginsInstallWindow::VXVelmoraPluginsInstallWindow;
    QString extra;
    QString statusText(Host h, bool installed) const override {
        return VXVelmoraPluginsInstallWindow::statusText(h, installed) + (installed ? extra : QString());
    }
};

// Measured in fractions of a pixel, because the mark's offset uses half of it: 101.5 gives 50.75,
// where a width cut to 101 would give 50.5.
double textWidth(const QLabel* field) { return QFontMetricsF(field->font()).horizontalAdvance(field->text()); }

}  // namespace

TEST(PluginsInstallWindow, FadesInAndStartsTheChecksInOrderWhenLoaded) {
    auto installer = std::make_shared<FakeInstaller>();
    VXVelmoraPluginsInstallWindow window("CorvaneHDR", "CorvaneHDR", kUUID, installer);
    EXPECT_FALSE(window.isWindowLoaded());
    EXPECT_TRUE(installer->asked.empty());
    ASSERT_NE(window.window(), nullptr);
    window.window();  // loads once

    // Compared before the loop is pumped, so the requests must go out while window() loads. A
    // second load would list the five entries twice.
    EXPECT_EQ(installer->asked,
              (std::vector<std::string>{"update", "validate0", "validate1", "validate2", "validate3"}));
    QPropertyAnimation* fade = window.contentFadeAnimation();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->objectName(), "opacity");
    EXPECT_EQ(fade->propertyName(), "opacity");
    EXPECT_EQ(fade->duration(), 200);
    EXPECT_DOUBLE_EQ(fade->startValue().toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(fade->endValue().toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(window.contentAlpha(), 1.0);
    // The five requests lead to at least eight status updates; waiting here lets them arrive while
    // the window and the installer still exist.
    EXPECT_TRUE(deliverUpdates(*installer, 8));
}

// No host plug-in ships for this system: every host reads not installed, in grey, without a
// mark, the updates come on the main thread, and an install says it failed.
TEST(PluginsInstallWindow, FrameworkInstallerReportsEveryHostNotInstalled) {
    VXVelmoraPluginsInstallWindow window("CorvaneHDR", "CorvaneHDR", kUUID);
    VXSPluginsInstaller* installer = window.pluginsInstaller();
    std::vector<std::thread::id> threads;
    // Wrapped before window() loads the interface, so that no update is missed.
    auto forward = installer->statusDidChange;
    installer->statusDidChange = [&, forward](Host h) {
        threads.push_back(std::this_thread::get_id());
        forward(h);
    };
    window.window();
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return threads.size() >= 8; }));
    for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());

    const QColor grey = QColor::fromRgbF(140 / 255.f, 140 / 255.f, 140 / 255.f, 1);
    for (const Host h : kVXSPluginHosts) {
        EXPECT_FALSE(installer->isPluginInstalled(h));
        ASSERT_NE(window.statusField(h), nullptr);
        EXPECT_EQ(window.statusField(h)->text(), "Plug-in not installed");
        // For a grey, one channel is enough. The tolerance absorbs the rounding of QColor's
        // integer channels: 140 / 255 is about 0.549.
        EXPECT_NEAR(window.statusField(h)->palette().color(QPalette::WindowText).redF(), grey.redF(), 1e-3);
        // The dialog is never shown in this test, so isVisible() would be false for any icon.
        // isVisibleTo() asks whether the icon would appear if its row did.
        EXPECT_FALSE(window.installedIcon(h)->isVisibleTo(window.hostRow(h)));
    }

    std::vector<bool> results;
    installer->installDidFinish = [&, previous = installer->installDidFinish](Host h, bool ok) {
        results.push_back(ok);
        previous(h, ok);
    };
    window.installPlugins();
    // Disabled before any result has come in, and enabled again once the fourth host has reported.
    EXPECT_FALSE(window.installButton()->isEnabled());
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return results.size() == 4; }));
    EXPECT_EQ(results, std::vector<bool>(4, false));
    EXPECT_EQ(window.summaryField()->text(), "Some plug-ins could not be installed.");
    EXPECT_TRUE(window.installButton()->isEnabled());
}

TEST(PluginsInstallWindow, InstalledHostsMarkSitsJustLeftOfItsText) {
    auto installer = std::make_shared<FakeInstaller>();
    // Set before the window loads, because the checks started by loading read these flags.
    installer->setInstalled(Host::Lightroom, true);
    installer->setInstalled(Host::Elements, true);
    Window window("CorvaneHDR", "CorvaneHDR", kUUID, installer);
    window.window()->resize(600, 300);
    ASSERT_TRUE(deliverUpdates(*installer, 8));

    const QColor teal = QColor::fromRgbF(0, 155 / 255.f, 149 / 255.f, 1);
    for (const Host h : {Host::Lightroom, Host::Elements}) {
        QLabel* field = window.statusField(h);
        QLabel* icon = window.installedIcon(h);
        EXPECT_EQ(field->text(), "Plug-in installed");
        // Green tells the two colours apart: 155 / 255 is about 0.608 here, against 0.549 in the
        // grey of a host not installed.
        EXPECT_NEAR(field->palette().color(QPalette::WindowText).greenF(), teal.greenF(), 1e-3);
        EXPECT_TRUE(icon->isVisibleTo(window.hostRow(h)));
        // The offset counts from the middle of the field. With an icon 16 wide and a text 100 wide
        // it is -(16 + 50) = -66, which puts the icon's right edge at the left edge of a centred
        // text.
        EXPECT_DOUBLE_EQ(window.installIconConstraint(h).constant,
                         -(icon->sizeHint().width() + textWidth(field) * 0.5));
    }
    for (const Host h : {Host::Photoshop, Host::Aperture})
        EXPECT_FALSE(window.installedIcon(h)->isVisibleTo(window.hostRow(h)));

    // A longer text moves the mark left by half of what it added.
    QLabel* field = window.statusField(Host::Lightroom);
    const double before = window.installIconConstraint(Host::Lightroom).constant;
    const double oldWidth = textWidth(field);
    window.extra = " and up to date";
    // Has to take effect before it returns, as the loop is not pumped before the checks below.
    window.updateLightroomPluginInstallStatus();
    EXPECT_EQ(field->text(), "Plug-in installed and up to date");
    EXPECT_NEAR(window.installIconConstraint(Host::Lightroom).constant,
                before - (textWidth(field) - oldWidth) * 0.5, 1e-9);
    const QLabel* icon = window.installedIcon(Host::Lightroom);
    const QRect frame = field->geometry();
    // A field at x 200 that is 120 wide, with a constant of -66, puts the mark at 200 + 60 - 66 =
    // 194. Widget positions are whole pixels, hence the slack of a half.
    EXPECT_NEAR(icon->x(), frame.x() + frame.width() * 0.5 + window.installIconConstraint(Host::Lightroom).constant, 0.5);

    // A plug-in gone hides its mark; a status field missing keeps the mark as it was.
    installer->setInstalled(Host::Lightroom, false);
    installer->validateLightroomInstallStatusAsync();
    // Counting starts after the request, yet the update is not missed, because it is delivered
    // only when the main loop runs.
    ASSERT_TRUE(deliverUpdates(*installer, 1));
    EXPECT_FALSE(window.installedIcon(Host::Lightroom)->isVisibleTo(window.hostRow(Host::Lightroom)));
    // Deleting a child widget also takes it off its Qt parent's list, so it is not deleted again
    // along with the window.
    delete window.statusField(Host::Elements);
    const double kept = window.installIconConstraint(Host::Elements).constant;
    window.updateElementsPluginInstallStatus();
    EXPECT_TRUE(window.installedIcon(Host::Elements)->isVisibleTo(window.hostRow(Host::Elements)));
    EXPECT_DOUBLE_EQ(window.installIconConstraint(Host::Elements).constant, kept);
}

TEST(PluginsInstallWindow, ReinstallCheckShowsTheWindowOnlyWhenAPluginIsOutOfDate) {
    // Declared outside the loop so that it outlives each dialog that gets it as parent.
    QWidget documentWindow;
    for (const bool outOfDate : {false, true}) {
        SCOPED_TRACE(outOfDate);
        auto installer = std::make_shared<FakeInstaller>();
        installer->outOfDate = outOfDate;
        bool answered = false;
        VXVelmoraPluginsInstallWindow window("CorvaneHDR", "CorvaneHDR", kUUID, installer);
        window.chekAndReinstallPluginsIfNeedsForWindow(&documentWindow);
        // Copied after the request, so that a handler set by the request itself is kept.
        auto forward = installer->reinstallCheckDidFinish;
        installer->reinstallCheckDidFinish = [&, forward](bool needed) {
            // Forwarded before answered is set, so the window has already reacted when the wait
            // ends.
            forward(needed);
            answered = true;
        };
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return answered; }));
        // With nothing out of date the check must not even load the interface.
        EXPECT_EQ(window.isWindowLoaded(), outOfDate);
        if (outOfDate) {
            EXPECT_TRUE(window.window()->isVisible());
            EXPECT_EQ(window.window()->parentWidget(), &documentWindow);
            EXPECT_EQ(installer->asked.front(), "update");
            window.window()->reject();
        }
    }
}

TEST(PluginsInstallWindow, StartForWindowCompletesOnceWhenClosed) {
    QWidget documentWindow;
    VXVelmoraPluginsInstallWindow window("CorvaneHDR", "CorvaneHDR", kUUID);
    int completions = 0;
    window.startForWindow(&documentWindow, [&] { ++completions; });
    EXPECT_TRUE(window.window()->isVisible());
    window.window()->accept();
    // Ends the dialog a second time, which must not run the completion again.
    window.window()->reject();
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(deliverUpdates(*window.pluginsInstaller(), 8));
}
