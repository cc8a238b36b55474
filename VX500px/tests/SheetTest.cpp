/*
 * Drives the real sheet with simulated typing and clicks while its requests go to the local fake
 * service. The fixture points the application at that service, replaces the clock and the alert
 * presenter, and supplies a parent window. A test opens the sheet with show(), signs in, and waits
 * with pumpUntil wherever a result depends on the network. It then compares the visible view, the
 * alerts shown and the requests the service recorded.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "Platform/tests/support/RecordingWorkspace.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/Qt/VXAbstractButton.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VX500px/API/VXApiRequest.h"
#include "VX500px/Controller/VX500px.h"
#include "VX500px/Controller/VX500pxWindowController.h"
#include "VX500px/View/VXLoginView.h"
#include "VX500px/View/VXShareView.h"
#include "VX500px/tests/FakeService.h"

namespace {

imageio::ImageRef smallImage() {
    auto image = std::make_shared<imageio::Image>();
    image->width = 16;
    image->height = 8;
    image->bytesPerRow = 16 * 3;
    image->pixels.resize(16 * 8 * 3);
    // Gives the pixels varying values; the cast wraps at 256, so index 37 gives 259, stored as 3.
    for (size_t i = 0; i < image->pixels.size(); ++i) image->pixels[i] = uint8_t(i * 7);
    return image;
}

// Each test gets a fresh fixture, but defaults, the alert presenter, the clock and the API helper
// are shared by the whole program. SetUp and TearDown therefore reset or restore them.
struct Sheet : ::testing::Test {
    vxtest::ScopedUserFolders folders;
    fx::FakeService service;
    // Time moves when a test advances it, so the sheet's delay can be checked without waiting for
    // it.
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(1000.0);
    std::unique_ptr<ns::ScopedClock> scopedClock;
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts;
    std::shared_ptr<ns::AlertPresenter> previousAlerts;
    std::unique_ptr<QWidget> document;
    // Optional hook that runs while an alert is being presented, for state that will have changed
    // by the time the test looks.
    std::function<void(const ns::Alert&)> onAlert;

    void SetUp() override {
        // Must be written before the sheet is opened, so that requests go to the fake service. The
        // address has to be built at run time because the port differs from run to run.
        std::ofstream(folders.resources() / "ExternalProperties.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>VX500pxAPIHost</key><string>"
            << service.base() << "</string><key>VX500pxPrivacyPolicy</key><string>https://example.org/privacy</string></dict></plist>\n";
        auto& d = ns::UserDefaults::standardUserDefaults();
        // A sign-in remembered by an earlier test would otherwise open the share view in place of
        // the login view.
        for (const char* k : {kVXRequestOAuthOk, kVXRequestOAuthToken, kVXRequestOAuthTokenSecter, kVXRequestEmail})
            d.removeObjectForKey(k);
        // Answers at once with the first button, so no alert blocks the test waiting for a user.
        alerts = std::make_shared<ns::ScriptedAlertPresenter>([this](const ns::Alert& a) {
            if (onAlert) onAlert(a);
            return ns::AlertFirstButtonReturn;
        });
        previousAlerts = ns::setAlertPresenter(alerts);
        scopedClock = std::make_unique<ns::ScopedClock>(clock);
        document = std::make_unique<QWidget>();
        document->resize(900, 700);
        document->show();
    }
    // The presenter goes back first because the scripted one calls into this fixture, which is
    // about to be destroyed.
    void TearDown() override {
        ns::setAlertPresenter(previousAlerts);
        scopedClock.reset();
        document.reset();
        VXApiRequest::clearAPIHelper();
    }

    // Opens the sheet and checks its delay: after 0.9 s it must still be hidden, and after another
    // 0.2 s, 1.1 s in all, it must appear. The loop runs until idle before the clock moves, so
    // work already queued is done at the starting time.
    std::shared_ptr<VX500pxWindowController> show() {
        EXPECT_TRUE(VX500px::show500pxInWindow(document.get(), smallImage(), "photo", service.consumerKey, service.consumerSecret,
                                               {{"camera", ns::Value("Maker M1")}, {"latitude", ns::Value(12.25)}}));
        auto c = VX500pxWindowController::current();
        ns::RunLoop::main().runUntilIdle();
        clock->advance(0.9);
        ns::RunLoop::main().runUntilIdle();
        EXPECT_FALSE(c->isSheetShown()) << "not before 1.0 s";
        clock->advance(0.2);
        EXPECT_TRUE(fx::pumpUntil([&] { return c->isSheetShown(); }));
        return c;
    }
    // Null when the main view holds no login view, so tests also use this, like share(), to tell
    // which view is in place.
    static VXLoginView* login(VX500pxWindowController& c) { return c.mainView()->findChild<VXLoginView*>(); }
    static VXShareView* share(VX500pxWindowController& c) { return c.mainView()->findChild<VXShareView*>(); }
    static QString applyTitle(VX500pxWindowController& c) { return c.buttons()->applyButton()->text(); }

    // Clicks the button and returns without waiting for the service; callers pump until the
    // outcome shows. The e-mail field is cleared but the password field is not, so a retry in the
    // same view must clear it first or the new text is added to the old.
    void signIn(VX500pxWindowController& c, const std::string& password, bool remember = true) {
        auto* view = login(c);
        ASSERT_TRUE(view);
        view->emailTextField()->clear();
        QTest::keyClicks(view->emailTextField(), QString::fromStdString(service.email));
        QTest::keyClicks(view->passwdTextField(), QString::fromStdString(password));
        view->rememberMeButton()->setChecked(remember);
        QTest::mouseClick(c.buttons()->applyButton(), Qt::LeftButton);
    }
};

TEST_F(Sheet, SignInFailsThenSucceedsUploadsPrivateAndLogsOut) {
    auto c = show();
    EXPECT_EQ(c->window()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(c->window()->parentWidget(), document.get());
    auto* view = login(*c);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->rememberMeButton()->isChecked());
    EXPECT_TRUE(VXApiRequest::apiHelper()->isRemember());
    EXPECT_EQ(applyTitle(*c), "Sign In");
    EXPECT_EQ(c->bButtonViewConstraint(), 45);

    // Alerts are counted from here, so the wait ends on a new alert and not on an earlier one.
    const std::size_t before = alerts->shown.size();
    signIn(*c, "wrong");
    ASSERT_TRUE(fx::pumpUntil([&] { return alerts->shown.size() > before; }));
    EXPECT_EQ(alerts->shown.back().messageText, "Wrong login or password");
    EXPECT_TRUE(login(*c));
    EXPECT_TRUE(c->mainView()->isVisible());

    // A service that cannot be reached says so; the login is not called wrong.
    service.answers["/v1/oauth/request_token"] = {503, ""};
    // Counted again, since the wrong-password alert is already in the list and would end the next
    // wait too early.
    const std::size_t unreached = alerts->shown.size();
    login(*c)->passwdTextField()->clear();
    signIn(*c, service.password);
    ASSERT_TRUE(fx::pumpUntil([&] { return alerts->shown.size() > unreached; }));
    EXPECT_EQ(alerts->shown.back().messageText, "Could not connect to 500px");
    EXPECT_EQ(alerts->shown.back().informativeText, "Check the network connection and try again.");
    EXPECT_TRUE(login(*c));
    // Without this the 503 override would still answer the next sign-in.
    service.answers.clear();

    login(*c)->passwdTextField()->clear();
    signIn(*c, service.password);
    // Waits for both, because the share view can exist while the main view is still hidden behind
    // the progress view.
    ASSERT_TRUE(fx::pumpUntil([&] { return share(*c) != nullptr && c->mainView()->isVisible(); }));
    EXPECT_EQ(applyTitle(*c), "Upload");
    EXPECT_EQ(share(*c)->emailTextField()->text().toStdString(), service.email);
    EXPECT_EQ(c->bButtonViewConstraint(), 24);

    // Log out and back in.
    QTest::mouseClick(share(*c)->logOutButton(), Qt::LeftButton);
    ASSERT_TRUE(login(*c));
    EXPECT_EQ(applyTitle(*c), "Sign In");
    EXPECT_EQ(c->bButtonViewConstraint(), 45);
    // Logging out must also clear the stored sign-in, not just swap the views.
    EXPECT_FALSE(ns::UserDefaults::standardUserDefaults().boolForKey(kVXRequestOAuthOk));
    signIn(*c, service.password);
    ASSERT_TRUE(fx::pumpUntil([&] { return share(*c) != nullptr; }));

    auto* s = share(*c);
    EXPECT_EQ(s->nameTextField()->text(), "photo") << "the document's name is offered";
    s->nameTextField()->clear();
    QTest::keyClicks(s->nameTextField(), "Harbour at dusk");
    QTest::keyClicks(s->descriptionTextField(), "Three brackets");
    // A tab in the description moves to the name field and types nothing.
    s->descriptionTextField()->setFocus();
    // Sent as a key event, so that the field's own handling of Tab is what is tested.
    QTest::keyClick(s->descriptionTextField(), Qt::Key_Tab);
    EXPECT_EQ(s->descriptionTextField()->toPlainText(), "Three brackets");
    EXPECT_FALSE(s->descriptionLable()->isVisible());
    s->privatecyPopUpButton()->setCurrentText("Private");
    s->categoryPopUpButton()->setCurrentText("Landscapes");
    EXPECT_EQ(s->getPrivacy(), 1);
    EXPECT_EQ(s->getCategory(), 8);
    QTest::mouseClick(c->buttons()->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(fx::pumpUntil([&] { return !c->isSheetShown(); }));
    // The pointer refers to the service's list of requests, so it is used before anything else is
    // sent.
    const auto* r = service.last("/v1/photos/upload");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->signatureValid);
    // The form's values come first, then the camera and latitude passed in by show(). Spaces must
    // be %20, since a plus in the query is not read as a space.
    EXPECT_EQ(r->query, "name=Harbour%20at%20dusk&description=Three%20brackets&category=8&privacy=1&camera=Maker%20M1&latitude=12.25");
    // The body carries a JPEG.
    EXPECT_NE(r->body.find("\r\n\r\n\xFF\xD8\xFF"), std::string::npos);
    // The two are the wrong password and the unreachable service.
    EXPECT_EQ(alerts->shown.size(), before + 2) << "no alert for a good upload";
}

// A service that takes the connection and never answers: the sheet shows that it waits, and
// Cancel ends the request at once, back at the login view with nothing said; a later sign-in
// goes through.
TEST_F(Sheet, WaitingForTheServiceShowsProgressAndCancelEndsTheRequest) {
    auto c = show();
    // The third value makes the service record the request but send no reply, which holds the
    // sheet in its waiting state.
    service.answers["/v1/oauth/request_token"] = {200, "", true};
    signIn(*c, service.password);
    // Waits until the request has arrived, so that Cancel interrupts one that is truly under way.
    ASSERT_TRUE(fx::pumpUntil([&] { return service.last("/v1/oauth/request_token") != nullptr; }));
    ASSERT_TRUE(c->progressView()->isVisible());
    EXPECT_FALSE(c->mainView()->isVisible());
    EXPECT_EQ(c->progressView()->findChild<QLabel*>("progressTitle")->text(), "Signing in to 500px...");
    const auto* bar = c->progressView()->findChild<QProgressBar*>("progressBar");
    // Qt draws a moving bar without a percentage when minimum and maximum are both 0.
    EXPECT_EQ(bar->minimum(), bar->maximum()) << "a busy bar";
    ASSERT_TRUE(c->progressCancelButton()->isVisible() && c->progressCancelButton()->isEnabled());
    const std::size_t alertsBefore = alerts->shown.size();
    QTest::mouseClick(c->progressCancelButton(), Qt::LeftButton);
    // Checked without pumping the loops: the click itself must bring the login view back.
    EXPECT_FALSE(c->progressView()->isVisible());
    EXPECT_TRUE(c->mainView()->isVisible() && login(*c));
    EXPECT_TRUE(c->isSheetShown());

    service.answers.clear();
    login(*c)->passwdTextField()->clear();
    signIn(*c, service.password);
    ASSERT_TRUE(fx::pumpUntil([&] { return share(*c) != nullptr && c->mainView()->isVisible(); }));
    // Compared after a full later sign-in, so a late alert from the cancelled request would have
    // had time to appear.
    EXPECT_EQ(alerts->shown.size(), alertsBefore) << "the cancelled sign-in says nothing";
}

TEST_F(Sheet, AFailedUploadShowsItsErrorBeforeTheSheetEnds) {
    auto c = show();
    signIn(*c, service.password);
    ASSERT_TRUE(fx::pumpUntil([&] { return share(*c) != nullptr; }));
    service.answers["/v1/photos/upload"] = {422, "{}"};
    bool shownWhileSheetOpen = false;
    // Records the sheet's state at the moment of the alert. After the wait below the sheet is
    // closed, and the order of the two events could no longer be told.
    onAlert = [&](const ns::Alert&) { shownWhileSheetOpen = c->isSheetShown(); };
    QTest::mouseClick(c->buttons()->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(fx::pumpUntil([&] { return !c->isSheetShown(); }));
    // Exactly one also means that the sign-in before it raised no alert.
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_EQ(alerts->shown[0].messageText, "The photo could not be uploaded to 500px");
    EXPECT_TRUE(shownWhileSheetOpen);
}

TEST_F(Sheet, RememberOffAsksAgainAtTheNextShowAndCancelEnds) {
    auto c = show();
    // With remember off the sign-in serves this sheet, but must not carry over to the next one.
    signIn(*c, service.password, false);
    ASSERT_TRUE(fx::pumpUntil([&] { return share(*c) != nullptr; }));
    QTest::mouseClick(c->buttons()->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(c->isSheetShown());
    auto again = show();
    // The key must be absent altogether, not merely false.
    EXPECT_FALSE(ns::UserDefaults::standardUserDefaults().objectForKey(kVXRequestOAuthOk));
    EXPECT_TRUE(login(*again));
    EXPECT_EQ(applyTitle(*again), "Sign In");
    // The "endSheetWindow" notification ends it too.
    ns::NotificationCenter::defaultCenter().post(kVXEndSheetWindowNotification, nullptr);
    EXPECT_FALSE(again->isSheetShown());
}

TEST_F(Sheet, ThePrivacyPolicyOpensThroughTheWorkspaceAndMissingKeysShowNothing) {
    using Recorder = vxtest::RecordingWorkspace;
    auto recorder = std::make_shared<Recorder>();
    // Installed before the click so that the address is recorded; the earlier backend is put back
    // before the checks.
    auto previous = ns::Workspace::setBackend(recorder);
    auto c = show();
    QTest::mouseClick(login(*c)->privacyPolicyButton(), Qt::LeftButton);
    ns::Workspace::setBackend(previous);
    // This is the address SetUp wrote into the property list, so the button must read it from
    // there.
    EXPECT_EQ(recorder->opened, std::vector<std::string>{"https://example.org/privacy"});
    EXPECT_FALSE(VX500px::show500pxInWindow(document.get(), smallImage(), "p", "", "", {}));
    // Here the keys are present but the image is null, and the call must report false as well.
    EXPECT_FALSE(VX500px::show500pxInWindow(document.get(), nullptr, "p", "k", "s", {}));
}

}  // namespace
