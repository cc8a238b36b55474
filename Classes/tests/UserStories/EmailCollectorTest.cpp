/*
 * Tests the window that collects a name and email address and sends them to a subscription
 * service, along with the address check and the cached remote check that says whether to show it.
 * A fake service stores each completion instead of calling it, so a test can look at the busy
 * state first and then choose the outcome. The usual path is fill(), getPresets(), waitForCall()
 * and complete(), with alerts and statistics recorded for comparison. Service, alert presenter and
 * statistics sink are process-wide, so the fixture installs or clears them around each test.
 */
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/EmailCollector/VXEmailCollectorWindow.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/VXServiceUtils.h"
#include "Platform/VXServices/VXStatistics.h"

namespace {

struct Call {
    std::string name, email, url;
};

// Records each subscription and keeps its completion, which the test calls when it likes.
struct FakeSubscription : VXSubscriptionService {
    // Guards calls and completions, which the subscribing call fills while the test may be polling
    // callCount().
    std::mutex mutex;
    std::vector<Call> calls;
    std::vector<Completion> completions;
    std::atomic<int> checks{0};
    std::promise<void> checkEntered;
    // Left invalid by default, so checks answer at once. A test that assigns it holds the check
    // until it fulfils the matching promise.
    std::shared_future<void> release;
    bool answer = true;

    void subscribeUserWithName(const std::string& name, const std::string& email, const std::string& url,
                               const Completion& completion) override {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({name, email, url});
        completions.push_back(completion);
    }
    bool syncCanShowEmailCollector() override {
        // The old value is 0 for the first check only. A promise can be fulfilled once, and a
        // second set_value() would throw.
        if (checks++ == 0) checkEntered.set_value();
        if (release.valid()) release.wait();
        return answer;
    }
    std::size_t callCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
};

struct EmailCollectorTest : ::testing::Test {
    std::shared_ptr<FakeSubscription> service = std::make_shared<FakeSubscription>();
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
    std::unique_ptr<VXEmailCollectorWindow> window;

    // The fakes are in place before the window is created, and the sink is emptied so that a test
    // sees just its own statistics lines.
    void SetUp() override {
        VXServiceUtils::setSubscriptionService(service);
        ns::setAlertPresenter(alerts);
        VXStatistics::sink().clear();
        window.reset(VXAbstractOverlayWindow::overlayWindowFromXib<VXEmailCollectorWindow>());
    }
    // The window goes first, while the service and presenter it may use are still installed.
    void TearDown() override {
        window.reset();
        ns::setAlertPresenter(nullptr);
        VXServiceUtils::setSubscriptionService(nullptr);
    }
    void fill(const std::string& name, const std::string& email) {
        window->nameTextField()->setText(QString::fromStdString(name));
        window->emailTextField()->setText(QString::fromStdString(email));
    }
    // Keeps the main run loop turning until exactly one call is recorded. After it, calls and
    // completions have an element 0 to read.
    void waitForCall() {
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return service->callCount() == 1; }));
    }
    // Needs waitForCall() first, since at(0) throws when no completion is stored. The window
    // handles the answer through the run loop, so this waits until the progress animation has
    // stopped.
    void complete(bool success, int64_t code) {
        service->completions.at(0)(success, code);
        ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !window->isProgressAnimating(); }));
    }
};

}  // namespace

TEST_F(EmailCollectorTest, AlertTextsByCode) {
    const std::string checkEmail = "We will send the presets via email, so make sure it is correct.";
    const struct {
        int64_t code;
        std::string message, informative;
    } cases[] = {
        {2, "Your email domain was not recognized.", checkEmail},
        {3, "The email was not send. Please try again.", ""},
        {5, "We think your email format is incorrect. Please double check it.", checkEmail},
        {6, "We think your email format is incorrect. Please double check it.", checkEmail},
        {7, "We think there is an error in the name field.", "Please fix it to get the presets. Thank you."},
        {8, "Your email was not recognized.", checkEmail},
        {9, "It looks like you have earlier unsubscribed this email from receiving anything from Quarnel. Please use "
            "another email.",
         ""},
    };
    for (const auto& c : cases) {
        const ns::Alert a = VXEmailCollectorWindow::alertForEmailCollectorErrorCode(c.code);
        EXPECT_EQ(a.messageText, c.message) << c.code;
        EXPECT_EQ(a.informativeText, c.informative) << c.code;
        EXPECT_EQ(a.buttons, std::vector<std::string>{"OK"});
    }
    // The gaps 0, 1 and 4, as well as negative and large codes, fall back to the connection
    // message.
    for (int64_t code : {0, 1, 4, 10, -1, 404}) {
        const ns::Alert a = VXEmailCollectorWindow::alertForEmailCollectorErrorCode(code);
        EXPECT_EQ(a.messageText, "Internet connection is required.") << code;
        EXPECT_EQ(a.informativeText, "You need to be connected to the internet to get the presets.");
    }
    // Building an alert does not present it: after all the calls above, this one is the single
    // alert the presenter has recorded.
    EXPECT_EQ(VXEmailCollectorWindow::showAlertForEmailCollectorErrorCode(3), ns::AlertFirstButtonReturn);
    ASSERT_EQ(alerts->shown.size(), 1u);
}

// The name is judged before the email: with both wrong, as in the second case, the name message
// appears. A name of spaces counts as empty. Trimming does not help "ann @example.com", whose
// space is inside the address.
TEST_F(EmailCollectorTest, RejectedInputShowsItsAlertAndSendsNothing) {
    const struct {
        std::string name, email;
        std::string message;
    } cases[] = {
        {"", "ann@example.com", "We think there is an error in the name field."},
        {"", "not an address", "We think there is an error in the name field."},
        {"   ", "ann@example.com", "We think there is an error in the name field."},
        {"Ann", "ann@example", "We think your email format is incorrect. Please double check it."},
        {"Ann", "", "We think your email format is incorrect. Please double check it."},
        {"Ann", "ann @example.com", "We think your email format is incorrect. Please double check it."},
    };
    for (const auto& c : cases) {
        alerts->shown.clear();
        fill(c.name, c.email);
        window->getPresets();
        ASSERT_EQ(alerts->shown.size(), 1u) << c.name << "|" << c.email;
        EXPECT_EQ(alerts->shown[0].messageText, c.message);
        EXPECT_FALSE(window->isProgressAnimating());
        EXPECT_TRUE(window->progressView()->isHidden());
        // The form keeps what was typed.
        EXPECT_EQ(window->emailTextField()->text().toStdString(), c.email);
    }
    // Drains queued work before counting, so a request that was merely postponed would still be
    // noticed.
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(service->callCount(), 0u);
}

// Only the email is trimmed, of spaces, tabs and newlines at both ends; the name reaches the
// service with its outer spaces intact.
TEST_F(EmailCollectorTest, TrimmedEmailIsSentAndSuccessReplacesTheForm) {
    fill(" Ann Lee ", " \n ann.lee+hdr@example.com \t\n");
    window->getPresets();
    EXPECT_TRUE(alerts->shown.empty());
    EXPECT_FALSE(window->progressView()->isHidden());
    EXPECT_TRUE(window->isProgressAnimating());
    // With minimum and maximum both 0, QProgressBar shows a busy indicator instead of a
    // percentage.
    EXPECT_EQ(window->progressIndicator()->maximum(), 0);  // busy
    waitForCall();
    EXPECT_EQ(service->calls[0].name, " Ann Lee ");
    EXPECT_EQ(service->calls[0].email, "ann.lee+hdr@example.com");
    EXPECT_EQ(service->calls[0].url, "monochrome-preset-pack");

    complete(true, 0);
    EXPECT_TRUE(alerts->shown.empty());
    EXPECT_EQ(VXStatistics::sink().lines(), std::vector<std::string>{"emailSubscribed"});
    EXPECT_FALSE(window->successView()->isHidden());
    // The success view takes the form's place at index 0. The form is taken out of the layout,
    // hence -1, and also hidden, since leaving a layout does not hide a widget.
    EXPECT_EQ(window->layout()->indexOf(window->successView()), 0);
    EXPECT_EQ(window->layout()->indexOf(window->emailCollectorView()), -1);
    EXPECT_TRUE(window->emailCollectorView()->isHidden());
    EXPECT_FALSE(window->isProgressAnimating());
}

// Code 9 must reach the alert unchanged to give the "unsubscribed" text. The form stays in the
// layout with its input, so the user can correct it and try again, and no subscription is counted.
TEST_F(EmailCollectorTest, ServiceFailureShowsItsCodeAndKeepsTheForm) {
    fill("Ann", "ann@example.com");
    window->getPresets();
    waitForCall();
    complete(false, 9);
    ASSERT_EQ(alerts->shown.size(), 1u);
    EXPECT_NE(alerts->shown[0].messageText.find("unsubscribed"), std::string::npos);
    EXPECT_EQ(alerts->shown[0].informativeText, "");
    EXPECT_TRUE(VXStatistics::sink().lines().empty());
    EXPECT_TRUE(window->successView()->isHidden());
    EXPECT_EQ(window->layout()->indexOf(window->emailCollectorView()), 0);
    EXPECT_TRUE(window->progressView()->isHidden());
    EXPECT_EQ(window->nameTextField()->text().toStdString(), "Ann");
}

// One request to the service; a caller arriving while it runs gets its answer too, as does the
// first; later callers are answered at once from the cache. (One process per test: the cache
// lives as long as the process.)
TEST_F(EmailCollectorTest, RemoteCheckAnswersEveryWaitingCallerThenFromTheCache) {
    std::promise<void> release;
    service->release = release.get_future().share();
    service->answer = true;
    std::promise<bool> first, second;
    VXEmailCollectorWindow::remoteEmailCollectorShowValidation([&](bool a) { first.set_value(a); });
    // Waits until the first check is inside the service, where it is held. Without this the second
    // caller could arrive too early or too late to show that it joins a running request.
    ASSERT_EQ(service->checkEntered.get_future().wait_for(std::chrono::minutes(2)), std::future_status::ready);
    VXEmailCollectorWindow::remoteEmailCollectorShowValidation([&](bool a) { second.set_value(a); });
    release.set_value();
    // Both futures are awaited before the test ends, because the callbacks refer to local
    // promises. Taking a future after set_value() is fine, as the promise keeps its value.
    auto f1 = first.get_future(), f2 = second.get_future();
    ASSERT_EQ(f1.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    ASSERT_EQ(f2.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_TRUE(f1.get());
    EXPECT_TRUE(f2.get());

    bool third = false, answered = false;
    VXEmailCollectorWindow::remoteEmailCollectorShowValidation([&](bool a) {
        third = a;
        answered = true;
    });
    EXPECT_TRUE(answered);  // at once, on the calling thread
    EXPECT_TRUE(third);
    // Three callers, one check: the second shared the running request and the third used the
    // cached answer.
    EXPECT_EQ(service->checks.load(), 1);
}

TEST_F(EmailCollectorTest, RunCountIsAUserDefault) {
    EXPECT_EQ(VXEmailCollectorWindow::emailCollectorAppRunCount(), 0);
    VXEmailCollectorWindow::setEmailCollectorAppRunCount(3);
    EXPECT_EQ(VXEmailCollectorWindow::emailCollectorAppRunCount(), 3);
    // Put back to 0, the value expected at the start, because a user default outlasts this test.
    VXEmailCollectorWindow::setEmailCollectorAppRunCount(0);
}

// Runs without the fixture, so it removes the service itself before testing the default behaviour.
TEST(EmailService, AddressCheckAndTheUnreachableDefault) {
    for (const char* good : {"a@b.co", "first.last+tag@sub.example.org", "o'neil@example.ie", "x_y@ex-ample.com"})
        EXPECT_TRUE(VXServiceUtils::validateEmail(good)) << good;
    for (const char* bad : {"", "a", "a@b", "@b.co", "a@", "a@@b.co", "a@b@c.co", "a b@c.de", "a@b..co", ".a@b.co",
                            "a.@b.co", "a..b@c.co", "a@-b.co", "a@b-.co", "a@b.c", "a@b.c0m", "a\n@b.co",
                            "a@b.co ", "\"a\"@b.co", "a@b_c.co"})
        EXPECT_FALSE(VXServiceUtils::validateEmail(bad)) << bad;
    EXPECT_FALSE(VXServiceUtils::validateEmail(std::string(250, 'a') + "@b.co"));

    VXServiceUtils::setSubscriptionService(nullptr);
    EXPECT_FALSE(VXServiceUtils::syncCanShowEmailCollector());
    bool called = false, ok = true;
    int64_t code = 0;
    // The default service calls back before returning, so no run loop is needed. The starting
    // values, true and 0, are the opposite of what is expected, which proves that the callback set
    // them.
    VXServiceUtils::subscribeUserWithName("Ann", "ann@example.com", "monochrome-preset-pack", [&](bool s, int64_t c) {
        called = true;
        ok = s;
        code = c;
    });
    EXPECT_TRUE(called);
    EXPECT_FALSE(ok);
    EXPECT_EQ(code, kVXSubscriptionUnavailableCode);
    EXPECT_EQ(VXEmailCollectorWindow::alertForEmailCollectorErrorCode(code).messageText,
              "Internet connection is required.");
}
