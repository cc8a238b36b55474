/*
 * Drives the window-level models and services through the same channels as the application and
 * checks what they announce. Key events go in through Qt, changes come back as notifications or
 * observer calls, and validation refusals end in a presenter that a test has put in place. The
 * keyboard listener, notification center and expansion store are reached through shared or static
 * access, so their state can outlast one test; the key tests therefore finish with Option up. The
 * validation tests share a fixture whose clock moves by hand, so a report becomes due at an exact
 * moment and appears once the run loop is run.
 */
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/VXFileOpenResultsWindow.h"
#include "Classes/Service/Services/VXContentValidationService.h"
#include "Classes/Service/Services/VXFiltersExpansionService.h"
#include "Classes/Service/Services/VXImageOrientationModel.h"
#include "Classes/Service/Services/VXKeyboardListener.h"
#include "Classes/Service/Services/VXOverlayPixelsManager.h"
#include "Classes/Service/Services/VXTopBottomViewModel.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"

namespace fs = std::filesystem;

namespace {

// sendEvent delivers at once and takes no ownership, so the event can live on the stack. It passes
// through the application's event filters before reaching the widget, so whatever the listener
// does in answer is done when this returns.
void sendAlt(QWidget& target, bool down) {
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QApplication::sendEvent(&target, &e);
}

// Forwards to the effect's own parameter and counts the writes, even of an unchanged value.
struct CountingParameter : VXEffectParameterProtocol {
    // The wrapped parameter must not be null, as each override calls straight through it.
    explicit CountingParameter(std::shared_ptr<VXEffectParameterProtocol> p) : inner(std::move(p)) {}
    std::shared_ptr<VXEffectParameterProtocol> inner;
    // Holds the values given to setValue, in call order. Writes through setContinuousChangedValue
    // are not logged.
    std::vector<double> writes;
    const std::optional<std::string>& identifier() const override { return inner->identifier(); }
    const std::optional<std::string>& name() const override { return inner->name(); }
    double value() const override { return inner->value(); }
    double visibleValue() const override { return inner->visibleValue(); }
    double defaultValue() const override { return inner->defaultValue(); }
    double minValue() const override { return inner->minValue(); }
    double maxValue() const override { return inner->maxValue(); }
    const OptionalData& optionalData() const override { return inner->optionalData(); }
    uint64_t optionalDataType() const override { return inner->optionalDataType(); }
    // Logged before forwarding, so the list shows what the caller asked for even if the inner
    // parameter would alter or ignore it.
    void setValue(double v) override {
        writes.push_back(v);
        inner->setValue(v);
    }
    void setContinuousChangedValue(double v) override { inner->setContinuousChangedValue(v); }
    void setOptionalData(OptionalData d, uint64_t t) override { inner->setOptionalData(std::move(d), t); }
    void reset() override { inner->reset(); }
    uint64_t hash() const override { return inner->hash(); }
};

// Counts each call whatever the property, so a test compares the count before and after a step
// instead of expecting an exact total.
struct ViewModelObserver : VXAbstractViewModelObserver {
    int changes = 0;
    void viewModelDidChange(VXAbstractViewModel&) override { ++changes; }
};

}  // namespace

// The type depends on two inputs, the Option key and the slider flags, and the test changes them
// in turn to show that neither is enough alone.
TEST(OverlayPixels, OptionWithABlackOrWhiteSliderPicksTheOverlay) {
    QWidget target;
    // Asked for first, so that the shared listener exists when the first key event is sent.
    VXKeyboardListener::sharedInstance();
    VXOverlayPixelsManager manager;
    std::vector<int64_t> posted;
    // Bound to this manager's identity, so another manager's posts are not collected. Declared
    // after the vector, it is destroyed before the vector its lambda writes to.
    ns::Observation heard = ns::NotificationCenter::defaultCenter().addObserver(
        VXOverlayPixelsTypeDidChangeNotification, vxIdentity(&manager), [&](const ns::Notification& n) {
            posted.push_back(ns::find(n.userInfo, VXOverlayPixelsTypeDidChangeToTypeKey)->integerValue());
        });

    sendAlt(target, true);  // the real key, through the application's event filter
    EXPECT_TRUE(manager.optionKeyPressed());
    manager.setBlackOverlaySliderIsDragging(true);
    EXPECT_EQ(manager.overlayPixelsType(), 1u);
    manager.setWhiteOverlaySliderIsDragging(true);
    EXPECT_EQ(manager.overlayPixelsType(), 1u);  // black wins
    // Both sliders still count as dragged here, yet the type falls to 0 because the key is up.
    sendAlt(target, false);
    EXPECT_EQ(manager.overlayPixelsType(), 0u);
    // Cleared while the key is up: the type is 0 before and after, so nothing is posted, and the
    // next press finds the white flag alone.
    manager.setBlackOverlaySliderIsDragging(false);
    sendAlt(target, true);
    EXPECT_EQ(manager.overlayPixelsType(), 2u);  // only white
    sendAlt(target, false);
    // 1 when black is dragged with the key down, 0 on release, 2 on the press with white alone, 0
    // on the last release. Pressing the key before a slider moves, and adding white to black,
    // leave the type as it was and post nothing.
    EXPECT_EQ(posted, (std::vector<int64_t>{1, 0, 2, 0}));
    // The listener outlives this test, so a key left down would swallow the first press of the
    // next one.
    EXPECT_FALSE(VXKeyboardListener::sharedInstance().isOptionKeyPressed());
}

TEST(KeyboardListener, AnnouncesOnlyChangesOfTheOptionKey) {
    QWidget target;
    auto& listener = VXKeyboardListener::sharedInstance();
    std::vector<bool> states;
    ns::Observation heard = ns::NotificationCenter::defaultCenter().addObserver(
        VXOptionKeyDidChangeStateNotification, vxIdentity(&listener),
        [&](const ns::Notification& n) { states.push_back(ns::find(n.userInfo, VXOptionKeyDidChangeStateKey)->boolValue()); });
    // The first press posts true. The second, like a key held until it repeats, finds the state
    // already true and posts nothing.
    sendAlt(target, true);
    sendAlt(target, true);
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(&target, &shift);
    sendAlt(target, false);
    // A release that never reaches the application: leaving it lets go of the key.
    sendAlt(target, true);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    // Sent to the application object, not to the widget. The key is down at this point, so the
    // listener posts the closing false and also ends the test with the key up.
    QApplication::sendEvent(qApp, &deactivate);
    EXPECT_EQ(states, (std::vector<bool>{true, false, true, false}));
}

// The view model reaches the effect through the active filter model, so attaching, changing and
// removing the effect must each show in the title and parameters.
TEST(TopBottomViewModel, FollowsTheEffectAndClampsWhatItWrites) {
    auto effect = VXIPEffect::initWithIdentifier("VEXAAdjustableGraduatedEffect");
    ASSERT_TRUE(effect);
    auto active = std::make_shared<VXActiveFilterModel>();
    auto model = std::make_shared<VXTopBottomViewModel>();
    auto observer = std::make_shared<ViewModelObserver>();
    model->addObserver(observer);
    model->setActiveFilterModel(active);
    EXPECT_EQ(model->title(), "");
    // The effect arrives after the model was attached, so the new title shows that the model
    // follows the change and does not just read the effect once in setActiveFilterModel.
    active->setTopBottomEffect(effect);
    EXPECT_EQ(model->title(), "Top & Bottom Tuning");
    ASSERT_TRUE(model->rotationParam());
    ASSERT_TRUE(model->horizotalShiftParam());

    auto counting = std::make_shared<CountingParameter>(model->rotationParam());
    // Swapped in under the key the model writes through. It has to come after the effect is set,
    // since a change of effect changes the parameters the model holds, and the writes still reach
    // the real effect.
    model->mutableParamDict()["Rotation"] = counting;
    model->setRotation(250);
    EXPECT_EQ(model->rotation(), 180);
    model->setRotation(250);  // 250 is not the 180 held, so it is written again
    // The counter logs before forwarding, so two entries of 180 show that the model clamps 250
    // itself and does not leave that to the parameter.
    EXPECT_EQ(counting->writes, (std::vector<double>{180, 180}));
    EXPECT_EQ(counting->inner->value(), 180);
    model->setRotation(180);  // equal: nothing
    EXPECT_EQ(counting->writes.size(), 2u);

    // A write of one value keeps the others the model holds.
    model->setHorizontalShift(20, true);
    // 130 is cut to 100, while the 20 set just before stays both in the model and in the effect's
    // parameter.
    model->setVerticalShift(130);
    EXPECT_EQ(model->verticalShift(), 100);
    EXPECT_EQ(model->horizontalShift(), 20);
    EXPECT_EQ(model->horizotalShiftParam()->value(), 20);

    // A change made on the effect itself comes back into the model.
    const int before = observer->changes;
    // Goes past the model's own setter, so the 40 can reach the model only through the effect's
    // announcement of the change.
    model->verticalShiftParam()->setValue(40);
    EXPECT_EQ(model->verticalShift(), 40);
    // Greater than, not one more, because a single change may be announced more than once.
    EXPECT_GT(observer->changes, before);

    // Another active filter model's news is not this model's.
    auto other = std::make_shared<VXActiveFilterModel>();
    // Called by hand with a model that has no effect. Acting on it without comparing the sender
    // would clear the parameters checked next.
    model->topBottomEffectDidChange(*other);
    EXPECT_TRUE(model->rotationParam());
    active->setTopBottomEffect(nullptr);
    EXPECT_FALSE(model->rotationParam());
    EXPECT_EQ(model->title(), "");
}

TEST(ImageOrientationModel, TellsItsObserversWhenTheProcessorTurns) {
    // A bare processor in which only the orientation matters. Its 6 differs from the 1 that the
    // model gives without a processor, so the two answers cannot be confused.
    struct Processor : VXImageProcessorProtocol {
        std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return {}; }
        std::shared_ptr<VXIPLayer> initialLayer() const override { return nullptr; }
        uint64_t orientation() const override { return 6; }
        void childDidChangeState(const void*, const ns::Dictionary&) override {}
        std::shared_ptr<VXHistoryManagerProtocol> historyManager() const override { return nullptr; }
        std::string fullName() const override { return {}; }
        void moveLayer(const std::shared_ptr<VXIPLayer>&, std::size_t) override {}
    };
    struct Observer : VXImageOrientationObservingProtocol {
        int calls = 0;
        void imageOrientationDidChange(VXImageOrientationModel&) override { ++calls; }
    };
    // Two instances with the same orientation: the model can tell them apart only by identity,
    // which is also what the posts below carry.
    auto a = std::make_shared<Processor>(), b = std::make_shared<Processor>();
    VXImageOrientationModel model;
    auto observer = std::make_shared<Observer>();
    model.addObserver(observer);
    EXPECT_EQ(model.orientation(), 1u);
    model.setProcessor(a);
    EXPECT_EQ(model.orientation(), 6u);
    auto& center = ns::NotificationCenter::defaultCenter();
    center.post(kVXImageProcessorImageOrientationDidChange, vxIdentity(a.get()));
    // Moving to b must end the listening to a, or the next post would be counted too.
    model.setProcessor(b);
    center.post(kVXImageProcessorImageOrientationDidChange, vxIdentity(a.get()));  // no longer heard
    center.post(kVXImageProcessorImageOrientationDidChange, vxIdentity(b.get()));
    // One call for a's post while a was set and one for b's. The post from a after the change adds
    // none, and neither does setProcessor itself.
    EXPECT_EQ(observer->calls, 2);
}

// An answer has three values: 0 collapsed, 1 expanded, 2 when nothing is stored for the
// identifier.
TEST(FiltersExpansion, OnlyCollapsedStatesSurviveARelaunch) {
    // In place before the reload, so the service starts from these folders and not from the state
    // an earlier test left in memory.
    vxtest::ScopedUserFolders folders;
    VXFiltersExpansionService::reloadForTesting();
    EXPECT_EQ(VXFiltersExpansionService::isExpandedForIdentifier("Exposure"), 2);
    VXFiltersExpansionService::setExpanded(true, "Exposure");
    VXFiltersExpansionService::setExpanded(false, "Curves");
    // An empty identifier is not stored: it still reads 2 below and adds no entry to the file.
    VXFiltersExpansionService::setExpanded(false, "");
    EXPECT_EQ(VXFiltersExpansionService::isExpandedForIdentifier("Exposure"), 1);
    EXPECT_EQ(VXFiltersExpansionService::isExpandedForIdentifier("Curves"), 0);
    EXPECT_EQ(VXFiltersExpansionService::isExpandedForIdentifier(""), 2);
    const auto file = ns::PropertyListSerialization::propertyListWithContentsOfFile(
        VXFiltersExpansionService::filtersDictionaryPath());
    ASSERT_TRUE(file && file->asDictionary());
    // The file still holds both states at this point, Exposure as true and Curves as false. The
    // expanded one is dropped on the way back in.
    EXPECT_EQ(file->asDictionary()->size(), 2u);

    // Stands in for a relaunch: the memory is dropped and the file read again, so Exposure goes
    // from 1 back to 2 while Curves keeps its 0.
    VXFiltersExpansionService::reloadForTesting();
    EXPECT_EQ(VXFiltersExpansionService::isExpandedForIdentifier("Exposure"), 2);
    EXPECT_EQ(VXFiltersExpansionService::isExpandedForIdentifier("Curves"), 0);
    VXFiltersExpansionService::setExpanded(false, "Levels");  // the next write keeps only collapsed entries
    const auto rewritten = ns::PropertyListSerialization::propertyListWithContentsOfFile(
        VXFiltersExpansionService::filtersDictionaryPath());
    ASSERT_TRUE(rewritten && rewritten->asDictionary());
    EXPECT_EQ(*rewritten->asDictionary(), (ns::Dictionary{{"Curves", false}, {"Levels", false}}));
    VXFiltersExpansionService::reloadForTesting();
}

class ContentValidation : public ::testing::Test {
protected:
    // Takes over both ways a report can appear, the alert and the list window, so nothing opens on
    // screen and tests can read what would have been shown.
    void SetUp() override {
        ns::setAlertPresenter(alerts);
        previousList = VXFileOpenResultsWindow::setPresenter([this](const std::vector<std::string>& names) { lists.push_back(names); });
    }
    // The list presenter captures this fixture, so it has to be replaced before the fixture is
    // destroyed.
    void TearDown() override {
        ns::setAlertPresenter(nullptr);
        VXFileOpenResultsWindow::setPresenter(previousList);
    }
    // Checks the save with EXPECT, as ASSERT cannot be used in a function that returns a value.
    ns::URL png(const std::string& name, int w, int h) {
        const fs::path p = folders.root() / name;
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::gray);
        EXPECT_TRUE(image.save(QString::fromStdString(p.string()), "PNG"));
        return ns::URL::fileURLWithPath(p.string());
    }
    // The name may end like an image's while the content is plain text, so a refusal must come
    // from reading the file. The stream is a temporary and closes at the end of its statement, so
    // the text is on disk before the URL is returned.
    ns::URL junk(const std::string& name) {
        const fs::path p = folders.root() / name;
        std::ofstream(p) << "not an image";
        return ns::URL::fileURLWithPath(p.string());
    }
    vxtest::ScopedUserFolders folders;
    // Time stands at 50 until a test advances it. Declared before scopedClock, which is built from
    // it.
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(50.0);
    ns::ScopedClock scopedClock{clock};
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    std::vector<std::vector<std::string>> lists;
    VXFileOpenResultsWindow::Presenter previousList;
};

TEST_F(ContentValidation, ReasonsBySizeAndReadability) {
    struct Case {
        ns::URL url;
        bool valid;
        int64_t reason;
    };
    // 49 fails on either side and 50 passes, so the minimum is inclusive and holds for width and
    // height separately. Junk and a missing file give the same reason, 2.
    const Case cases[] = {{png("narrow.png", 49, 600), false, 1}, {png("low.png", 600, 49), false, 1},
                          {png("square.png", 50, 50), true, 0}, {junk("junk.png"), false, 2},
                          {ns::URL::fileURLWithPath((folders.root() / "missing.jpg").string()), false, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.path());
        // No case expects -1, so a call that leaves the reason unwritten fails, also for the valid
        // image, which must report 0.
        int64_t reason = -1;
        EXPECT_EQ(VXContentValidationService::isContentValidAtURL(c.url, &reason), c.valid);
        EXPECT_EQ(reason, c.reason);
    }
}

// Each refusal restarts a wait of 0.5. Counted from the start, a comes at 0, b at 0.4 and c at
// 0.8, so the report is due at 1.3: nothing at 1.29, one list at 1.3.
TEST_F(ContentValidation, RefusalsCloseTogetherMakeOneReport) {
    VXContentValidationService service;
    EXPECT_FALSE(service.isContentValidAtURL(png("a.png", 49, 600)));
    clock->advance(0.4);
    // Advancing the clock only makes work due; the run loop has to be run for a due report to
    // appear.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(service.isContentValidAtURL(junk("b.png")));
    EXPECT_TRUE(service.isContentValidAtURL(png("ok.png", 60, 60)));
    clock->advance(0.4);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(service.isContentValidAtURL(png("c.png", 10, 10)));
    clock->advance(0.49);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(lists.empty());
    clock->advance(0.01);
    ns::RunLoop::main().runUntilIdle();
    ASSERT_EQ(lists.size(), 1u);
    // File names without folders, in the order of refusal, with both reasons mixed. The accepted
    // ok.png is left out.
    EXPECT_EQ(lists[0], (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    EXPECT_TRUE(alerts->shown.empty());
    // Emptied by the report, so the next refusal counts as a single one.
    EXPECT_TRUE(service.invalidContentDescs().empty());

    // One file alone: one alert with its reason's texts.
    EXPECT_FALSE(service.isContentValidAtURL(junk("d.tif")));
    clock->advance(0.5);
    ns::RunLoop::main().runUntilIdle();
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "The file \"d.tif\" could not be opened.");
    EXPECT_EQ(alerts->shown[0].informativeText, "It may be damaged or use a file format that CorvaneHDR doesn’t recognize.");
    EXPECT_EQ(alerts->shown[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_FALSE(service.isContentValidAtURL(png("e.png", 20, 200)));
    clock->advance(0.5);
    ns::RunLoop::main().runUntilIdle();
    ASSERT_EQ(alerts->shown.size(), 2u);
    // The text for a wrong size names no file, unlike the one for an unreadable file.
    EXPECT_EQ(alerts->shown[1].messageText, "Incorrect image size");
    EXPECT_EQ(alerts->shown[1].informativeText, "The minimum image size is 50x50 pixels.");
    // Still the one list from before: a lone refusal takes the alert and leaves the list window
    // alone.
    EXPECT_EQ(lists.size(), 1u);
}

TEST_F(ContentValidation, APendingReportGoesWithTheService) {
    {
        VXContentValidationService service;
        // The result is ignored, as the call is made just to start the wait. The block then ends
        // with the report still pending.
        service.isContentValidAtURL(junk("gone.png"));
    }
    // Twice the wait, so a report that outlived its service would be due now and would show an
    // alert.
    clock->advance(1.0);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(alerts->shown.empty());
}
