/*
 * Drives the extension's keyboard handling and its progress display with synthetic events and a
 * fake document that records which commands ran. Key presses go through the application, so the
 * container's event filter sees them first, then the focused widget, and the container's own
 * handler gets what is left. Other tests call the container, the shortcut service or the option
 * key listener directly. The listener and the progress display keep state outside the fixtures, so
 * tests reset or end what they use.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <thread>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/VXProgress.h"
#include "Classes/Application/UserStories/VXProgressWindow.h"
#include "Classes/Service/Services/VXKeyEventService.h"
#include "Classes/Service/Services/VXKeyboardListener.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Common/VXUnicodeValues.h"
#include "KalvikExtension/VXExtensionContainerView.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXClasses/VXObject.h"
#include "support/FakeKeyDocument.h"
#include "support/HeardNotifications.h"

namespace {

// Modifier masks for an event's flags, combined with a bitwise or.
constexpr uint64_t kShift = 0x20000, kOption = 0x80000, kCommand = 0x100000;

// The host's window with the container view, a text field inside it and the document of the
// keyboard shortcuts.
struct ContainerKeys : ::testing::Test {
    // The container keeps only a weak pointer to its model, so the fixture must hold the document
    // for as long as keys are sent.
    std::shared_ptr<FakeDocument> doc = std::make_shared<FakeDocument>();
    QWidget window;
    // Made without a parent; adding it to the window's layout in SetUp makes the window its owner.
    // The field passes to the container in the same way.
    VXExtensionContainerView* container = new VXExtensionContainerView;
    QLineEdit* field = new QLineEdit;

    void SetUp() override {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(container);
        auto* inside = new QVBoxLayout(container);
        inside->addWidget(field);
        // Without a focus policy the container would be a poor target for the focus that press()
        // gives it.
        container->setFocusPolicy(Qt::StrongFocus);
        window.resize(400, 300);
        window.show();
        doc->state->forceTransit(VXModeHand);
        // The container looks for a progress display on the document's current window, so this
        // must be the window the tests cover.
        doc->state->setCurrentWindow(&window);
        // The fake reaction must offer command 131, the one the backslash release is expected to
        // run.
        doc->react->commands.insert(131);
        container->setMainModel(doc);
    }
    void TearDown() override {
        // Needed by the test that leaves its progress display open; for the others this only posts
        // the end notification.
        VXProgress::endProgressForWindow(&window);
        ns::Bundle::setMainBundlePath({});
    }
    void press(QWidget* to, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString& text) {
        // The filter judges a press by the application's focus widget, so focus has to settle
        // before the event is sent.
        to->setFocus();
        QApplication::processEvents();
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(to, &event);
    }
};

}  // namespace

TEST_F(ContainerKeys, KeyNoControlTookReachesTheShortcutsAndAControlsKeyNever) {
    press(field, Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(field->text(), "b");
    EXPECT_TRUE(doc->react->ran.empty());
    // With the container itself focused, the filter lets the press through and keyPressEvent hands
    // it to the shortcuts, which run 106. Before, the field accepted the same key and nothing
    // travelled up to the container.
    press(container, Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(doc->react->ran, std::vector<VXUIMark>{106});
}

TEST_F(ContainerKeys, ShortcutsDoNothingButCountAsHandledWhileAProgressShows) {
    VXProgress::beginProgressForWindow(&window, "Processing...");
    ASSERT_TRUE(VXProgress::isProgressActive(&window));
    // The filter swallows this press at the focused field, so no letter is typed.
    press(field, Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_TRUE(field->text().isEmpty());
    // The direct call skips the filter and meets the second check: it returns true before the
    // shortcut is looked up, so neither a command nor the batch counter moves.
    EXPECT_TRUE(container->performKeyEquivalent(ns::Event{ns::Event::Type::KeyDown, "b", "b", 0, kCommand}));
    EXPECT_TRUE(doc->react->ran.empty());
    EXPECT_EQ(doc->batch, 0);
}

TEST_F(ContainerKeys, BackslashReleasedAloneEndsTheQuickCompare) {
    // The same key with shift held is not a release alone, so it is left unhandled and runs
    // nothing.
    EXPECT_FALSE(container->keyUp(ns::Event{ns::Event::Type::KeyUp, "|", "\\", 0, kShift}));
    EXPECT_TRUE(doc->react->ran.empty());
    EXPECT_TRUE(container->keyUp(ns::Event{ns::Event::Type::KeyUp, "\\", "\\", 0, 0}));
    EXPECT_EQ(doc->react->ran, std::vector<VXUIMark>{131});
}

// Batch processing, the full-screen preview and the mask's inversion are not in the extension:
// their keys are not handled, so the host sees them.
TEST_F(ContainerKeys, SwitchedOffShortcutsAreNotHandled) {
    // Takes away command 131 from SetUp, so the reaction starts with no commands on offer.
    doc->react->commands.clear();
    VXKeyEventService keys(doc);
    EXPECT_FALSE(keys.batchProcessingActionForUnicodeValues(VXMakeUnicodeValues('b', kCommand)));
    EXPECT_FALSE(keys.imageFullScreenActionForUnicodeValues(VXMakeUnicodeValues('f', 0)));
    // Mask inversion is asked for in brush mode, since SetUp leaves the document in hand mode.
    doc->state->forceTransit(VXModeBrush);
    EXPECT_FALSE(keys.invertMaskActionForUnicodeValues(VXMakeUnicodeValues('i', kCommand)));
    EXPECT_EQ(doc->batch, 0);
    EXPECT_FALSE(doc->fullScreen);
    EXPECT_EQ(doc->inverted, 0);
}

TEST(ExtensionKeyboardListener, OptionCountsOnlyAlone) {
    auto& listener = VXKeyboardListener::sharedInstance();
    // The listener is shared by the whole process, so an option state left by an earlier test is
    // cleared first.
    listener.setOptionKeyPressed(false);
    apptest::Heard heard(vxIdentity(&listener), {VXOptionKeyDidChangeStateNotification});
    auto posted = [&] {
        // Lets notifications queued on the main run loop arrive before the count is read.
        ns::RunLoop::main().runUntilIdle();
        return heard[VXOptionKeyDidChangeStateNotification];
    };
    listener.flagsChanged(VXKeyboardListener::kLeftOptionKeyCode, kOption | kShift);
    EXPECT_FALSE(listener.isOptionKeyPressed());
    listener.flagsChanged(VXKeyboardListener::kRightOptionKeyCode, kOption);
    EXPECT_TRUE(listener.isOptionKeyPressed());
    // One notification for two calls: option with shift left the state at false, and only the
    // change to true was announced.
    EXPECT_EQ(posted(), 1);
    // Another key's change does not count: shift down while option is held leaves it held.
    listener.flagsChanged(56, kOption | kShift);
    EXPECT_TRUE(listener.isOptionKeyPressed());
    EXPECT_EQ(posted(), 1);

    // The same through the keys our own windows receive.
    QWidget target;
    // The target is a plain widget that knows nothing of the listener, which must therefore see
    // the events on their way through the application.
    auto send = [&](QEvent::Type type, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, Qt::Key_Alt, modifiers);
        QApplication::sendEvent(&target, &event);
    };
    // A release ends the pressed state even though it still carries AltModifier. A press counts
    // only without another modifier, so the one with shift below changes nothing.
    send(QEvent::KeyRelease, Qt::AltModifier);
    EXPECT_FALSE(listener.isOptionKeyPressed());
    send(QEvent::KeyPress, Qt::ShiftModifier);
    EXPECT_FALSE(listener.isOptionKeyPressed());
    send(QEvent::KeyPress, Qt::NoModifier);
    EXPECT_TRUE(listener.isOptionKeyPressed());
    send(QEvent::KeyRelease, Qt::AltModifier);
    EXPECT_FALSE(listener.isOptionKeyPressed());
}

// The progress display covers the editor inside the host's window instead of a sheet.
TEST(ExtensionProgress, CoversTheWindowAndTakesItsClicks) {
    QWidget window;
    auto* button = new QPushButton("Press", &window);
    button->setGeometry(10, 10, 100, 30);
    window.resize(500, 400);
    window.show();
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    apptest::Heard heard(&window, {VXProgressStartProgressForWindow, VXProgressEndProgressForWindow});
    VXProgress::beginProgressForWindow(&window, "Processing...");
    VXProgress::beginProgressForWindow(&window, "Second");
    // The second begin on a covered window is ignored: one start, one sheet and the first title
    // remain, so a single end is enough to close it.
    EXPECT_EQ(heard[VXProgressStartProgressForWindow], 1);
    ASSERT_EQ(VXProgress::sheets().size(), 1u);
    VXProgressWindow* sheet = VXProgress::sheets().front();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->progressTitle().value_or(""), "Processing...");
    EXPECT_TRUE(sheet->showDisabledBackground());
    QWidget* content = sheet->contentView();
    EXPECT_EQ(content->parentWidget(), &window);
    EXPECT_EQ(content->geometry(), window.rect());
    EXPECT_EQ(sheet->parentWidget(), content);
    // The sheet is a child of the cover, 32 pixels below its top, not a window of its own.
    EXPECT_EQ(sheet->geometry().top(), 32);
    window.resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(content->geometry(), window.rect());
    EXPECT_FALSE(sheet->isWindow());

    EXPECT_TRUE(window.testAttribute(Qt::WA_TransparentForMouseEvents));
    // The button's centre is (59, 24) in window coordinates, because QRect::center() rounds down.
    QTest::mouseClick(&window, Qt::LeftButton, {}, button->geometry().center());
    EXPECT_EQ(clicks, 0);

    // One end closes it, on the calling thread.
    std::thread::id postedOn;
    // The observer notes the thread it runs on. The checks come before events are processed again,
    // so the end must post within the call itself.
    ns::Observation o = ns::NotificationCenter::defaultCenter().addObserver(
        VXProgressEndProgressForWindow, &window, [&](const ns::Notification&) { postedOn = std::this_thread::get_id(); });
    VXProgress::endProgressForWindow(&window);
    EXPECT_EQ(heard[VXProgressEndProgressForWindow], 1);
    EXPECT_EQ(postedOn, std::this_thread::get_id());
    EXPECT_FALSE(VXProgress::isProgressActive(&window));
    EXPECT_FALSE(window.testAttribute(Qt::WA_TransparentForMouseEvents));
    QApplication::processEvents();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);

    // An end without a display only says so.
    VXProgress::endProgressForWindow(&window);
    EXPECT_EQ(heard[VXProgressEndProgressForWindow], 2);
}
