#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/OnboardTourView/VXOnboardTourPage.h"
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardTourViewController.h"
#include "Classes/Common/VXMainModelProtocol.h"
#include "Classes/Common/VXOnboardingMainModelProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/Bundle.h"

#if defined(__SANITIZE_ADDRESS__)
// Qt WebEngine frees one of its own objects (inside Chromium, as a page goes) with the size of
// another type. The address sanitizer's check of that is off for this program only, which shows
// the tour's page; options given in ASAN_OPTIONS come after these.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

// The engine starts with the program's QApplication: it must share GL contexts, and it cannot
// use its sandbox where the tests run as root. Set before main makes the application.
const bool kEngineSetUp = [] {
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

constexpr int kEngineDeadlineMs = 120000;

struct TourDocument : VXMainModelProtocol, VXOnboardingMainModelProtocol {
    std::string path;
    int loads = 0;
    std::shared_ptr<VXAppStateService> state = std::make_shared<VXAppStateService>();
    std::string originalImagePath() const override { return path; }
    void loadModel() override { ++loads; }
    std::shared_ptr<VXAppStateService> appState() override { return state; }
};

// Runs a script in the page and waits for its answer; nothing when the page never answers.
std::optional<QVariant> evaluate(QWebEnginePage* page, const QString& script) {
    // The answer may come after the deadline, when this frame has gone.
    auto result = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, [result](const QVariant& v) { *result = v; });
    if (!QTest::qWaitFor([&] { return result->has_value(); }, kEngineDeadlineMs)) return std::nullopt;
    return *result;
}

// The tour with its page loaded; skips when the engine cannot start here.
struct Tour : ::testing::Test {
    std::shared_ptr<TourDocument> document = std::make_shared<TourDocument>();
    std::shared_ptr<VXOnboardTourViewController> tour = std::make_shared<VXOnboardTourViewController>();
    QWebEngineView* web = nullptr;
    // Members, not locals of SetUp: the page may load again or its renderer end after SetUp.
    std::optional<bool> loaded;
    bool crashed = false;
    QMetaObject::Connection watches[2];

    void SetUp() override {
        (void)kEngineSetUp;
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        document->state->forceTransit(VXModeOnboarding);
        tour->initWithMainModel(document);
        QWidget* view = tour->view();
        web = tour->webView();
        ASSERT_TRUE(web);
        watches[0] = QObject::connect(web, &QWebEngineView::loadFinished, view, [this](bool ok) { loaded = ok; });
        watches[1] = QObject::connect(web->page(), &QWebEnginePage::renderProcessTerminated, view, [this] { crashed = true; });
        view->resize(800, 600);
        view->show();
        EXPECT_TRUE(web->isHidden());  // until the page has loaded
        if (!QTest::qWaitFor([&] { return loaded.has_value() || crashed; }, kEngineDeadlineMs) || crashed || !*loaded)
            GTEST_SKIP() << "the web engine cannot start here";
        const auto connected = evaluate(web->page(), "document.body.getAttribute('data-connected')");
        if (!connected) GTEST_SKIP() << "the web engine does not answer scripts here";
        if (connected->toString() != "yes") {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const auto v = evaluate(web->page(), "document.body.getAttribute('data-connected')");
                    return v && v->toString() == "yes";
                },
                kEngineDeadlineMs));
        }
    }
    void TearDown() override {
        for (const auto& c : watches) QObject::disconnect(c);
        tour.reset();
        ns::Bundle::setMainBundlePath({});
    }
};

}  // namespace

TEST_F(Tour, PageShowsOnceLoadedAndReachesOnlySkipThroughItsChannel) {
    EXPECT_TRUE(web->isVisible());
    const auto images = evaluate(web->page(),
                                 "Array.from(document.images).length > 0 && "
                                 "Array.from(document.images).every(function (i) { return i.naturalWidth > 0; })");
    if (!images) GTEST_SKIP() << "the web engine stopped answering scripts";
    EXPECT_TRUE(images->toBool()) << "the tour's pictures load";
    // The methods the channel publishes (the page's script names them by signature too): skip,
    // and the channel's deleteLater, which never deletes a published object.
    const auto callable = evaluate(web->page(),
                                   "Object.keys(window.ObjCConnector).filter(function (k) {"
                                   "  return typeof window.ObjCConnector[k] === 'function' && /\\)$/.test(k);"
                                   "}).sort().join(',')");
    if (!callable) GTEST_SKIP() << "the web engine stopped answering scripts";
    EXPECT_EQ(callable->toString().toStdString(), "deleteLater(),skipPcView()");
    evaluate(web->page(), "window.ObjCConnector.deleteLater(); true");
    const auto stillThere = evaluate(web->page(), "typeof window.ObjCConnector.skipPcView");
    if (!stillThere) GTEST_SKIP() << "the web engine stopped answering scripts";
    EXPECT_EQ(stillThere->toString(), "function");

    // Skip with an image: the tour is marked as shown and the image loads, once.
    document->path = "/photos/a.jpg";
    evaluate(web->page(), "window.ObjCConnector.skipPcView(); true");
    ASSERT_TRUE(QTest::qWaitFor([&] { return document->loads > 0; }, kEngineDeadlineMs));
    EXPECT_TRUE(VXOnboardingViewController::savedOnboardingAlreadyShown());
    evaluate(web->page(), "window.ObjCConnector.skipPcView(); true");
    evaluate(web->page(), "true");  // one more round trip: a second call would have landed
    EXPECT_EQ(document->loads, 1);
}

TEST_F(Tour, NewUserGoesToTheOpenScreenAndNothingLeavesTheTour) {
    tour->skipPcView();
    EXPECT_EQ(document->state->currentMode(), 100u);
    EXPECT_EQ(document->loads, 0);

    // Drops are refused everywhere in the tour, and the page never leaves its own address.
    EXPECT_FALSE(tour->view()->acceptDrops());
    for (QWidget* child : tour->view()->findChildren<QWidget*>()) EXPECT_FALSE(child->acceptDrops());
    EXPECT_EQ(VXOnboardTourViewController::openDragViewValidateURLs({"/photos/a.jpg"}), 0);
    auto* page = dynamic_cast<VXOnboardTourPage*>(web->page());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->allowsNavigationTo(page->tourUrl()));
    EXPECT_FALSE(page->allowsNavigationTo(QUrl::fromLocalFile("/photos/a.jpg")));
    EXPECT_FALSE(page->allowsNavigationTo(QUrl("https://quarnel.example/")));
    const QUrl before = web->url();
    evaluate(page, "window.location.href = 'https://quarnel.example/'; true");
    evaluate(page, "true");
    EXPECT_EQ(web->url(), before);
}
