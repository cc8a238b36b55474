/*
 * Checks three things around the onboarding: how its "already shown" flag survives in a settings
 * file, which way the tour ends, and what the rate window's buttons do. The flag tests write the
 * file through the controller's static methods and read it back through them. The tour test swaps
 * in counting stubs, so an outcome shows as a number of calls. The rate window tests run against a
 * temporary bundle and a recording link opener, both process-wide settings that the fixture must
 * put back after a test.
 */
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Application/UserStories/OnboardTourView/VXRateWindow.h"
#include "Classes/Common/KLCommon+Application.h"
#include "Classes/Common/VXMainModelProtocol.h"
#include "Classes/Common/VXOnboardingMainModelProtocol.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"

namespace fs = std::filesystem;
using VC = VXOnboardingViewController;

namespace {

// The path decides which way the tour ends, and loads counts how often the image was asked for.
struct Document : VXMainModelProtocol, VXOnboardingMainModelProtocol {
    std::string path;
    int loads = 0;
    std::string originalImagePath() const override { return path; }
    void loadModel() override { ++loads; }
};

// Overriding the new-user hook turns that way out into a count, so the test needs no application
// state behind it.
struct Screen : VC {
    int newUserTransits = 0;
    void newUserTransitFromOnboarding() override { ++newUserTransits; }
};

void writeText(const fs::path& path, const std::string& text) {
    // An ofstream does not create missing directories, so the parents are made first. The stream
    // is a temporary that closes at the end of its statement, so the text is written out before
    // the caller reads the file.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A main bundle of the test's own: the links (feedback's is no web address) and an icon.
struct RateWindow : ::testing::Test {
    fs::path root;
    std::vector<std::string> opened;
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "rate-window-XXXXXX").string();
        // mkdtemp replaces the X characters inside the buffer itself, so the string must be
        // writable and root can be taken from it only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        ns::Dictionary links{{VXRateWindow::kReviewLinkKey, ns::Value("https://quarnel.example/review")},
                             {VXRateWindow::kFeedbackLinkKey, ns::Value("not a link")}};
        fs::create_directories(root / "Resources");
        ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(
            ns::Value(links), (root / "Resources/ExternalProperties.plist").string(), true));
        ns::Dictionary info{{"CFBundleIconFile", ns::Value("AppIcon.png")}};
        ASSERT_TRUE(ns::PropertyListSerialization::writePropertyList(ns::Value(info),
                                                                     (root / "Resources/Info.plist").string(), true));
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::red);
        ASSERT_TRUE(icon.save(QString::fromStdString((root / "Resources/AppIcon.png").string())));
        // The switch comes after the property lists and the icon have been written, so whatever
        // reads the bundle from here on finds them in place.
        ns::Bundle::setMainBundlePath(root.string());
        // The opener holds a pointer to this fixture, so TearDown has to remove it before the
        // fixture is destroyed.
        KLCommon::setLinkOpener([this](const std::string& url) { opened.push_back(url); });
    }
    void TearDown() override {
        KLCommon::setLinkOpener(nullptr);
        ns::Bundle::setMainBundlePath({});
        std::error_code ec;
        // With an error code the removal reports failure instead of throwing out of TearDown.
        fs::remove_all(root, ec);
    }
};

}  // namespace

TEST(OnboardingState, FlagReadsYesOnlyWhenStoredAsYesAndMarkingKeepsOtherKeys) {
    const fs::path file = VC::settingsPlistPath();
    fs::remove(file);
    EXPECT_FALSE(VC::savedOnboardingAlreadyShown());  // no file
    writeText(file, "not a property list");
    // A file that cannot be parsed counts the same as a missing one: the flag reads no and the
    // settings come back empty.
    EXPECT_FALSE(VC::savedOnboardingAlreadyShown());
    EXPECT_TRUE(VC::savedSettings().empty());

    struct Case { ns::Value value; bool shown; };
    // Numbers count as booleans, 0 as no and 1 as yes, while text that merely starts with YES does
    // not set the flag.
    for (const Case& c : std::vector<Case>{{ns::Value(false), false}, {ns::Value(true), true},
                                           {ns::Value(0), false}, {ns::Value(1), true},
                                           {ns::Value("YES please"), false}}) {
        VC::setSavedSettings({{VC::kOnboardingAlreadyShownKey, c.value}});
        EXPECT_EQ(VC::savedOnboardingAlreadyShown(), c.shown) << c.value.stringValue();
    }
    VC::setSavedSettings({{"other", ns::Value("kept")}});
    EXPECT_FALSE(VC::savedOnboardingAlreadyShown());  // no key

    // Marking has to add its key to the stored settings; writing a dictionary with the flag alone
    // would lose "other".
    VC::setOnboardingAlreadyShown();
    const ns::Dictionary saved = VC::savedSettings();
    EXPECT_TRUE(VC::savedOnboardingAlreadyShown());
    // This has to be an ASSERT, because the next check dereferences the result.
    ASSERT_NE(ns::find(saved, "other"), nullptr);
    EXPECT_EQ(ns::find(saved, "other")->stringValue(), "kept");
}

TEST(OnboardingState, TourEndsByLoadingTheImageOrByTheNewUserPath) {
    // The two ways out exclude each other: the empty path gives 0 loads and 1 new-user transit,
    // the photo path 1 load and 0 transits.
    for (const std::string path : {"", "/photos/a.jpg"}) {
        auto document = std::make_shared<Document>();
        document->path = path;
        auto screen = std::make_shared<Screen>();
        screen->initWithMainModel(document);
        screen->startTransitFromOnboarding();
        EXPECT_EQ(document->loads, path.empty() ? 0 : 1) << path;
        EXPECT_EQ(screen->newUserTransits, path.empty() ? 1 : 0) << path;
    }
    // A main model that cannot load ends nothing.
    auto screen = std::make_shared<Screen>();
    // initWithMainModel was not called here, so a missing model must not be mistaken for a model
    // with an empty path.
    screen->startTransitFromOnboarding();
    EXPECT_EQ(screen->newUserTransits, 0);
}

TEST_F(RateWindow, ButtonsOpenTheirLinkAndEndTheSessionWithOne) {
    struct Case { const char* button; std::vector<std::string> opened; };
    for (const Case& c : std::vector<Case>{{"review", {"https://quarnel.example/review"}},
                                           {"feedback", {}},  // malformed: nothing opens
                                           {"cancel", {}}}) {
        SCOPED_TRACE(c.button);
        // The cases share the fixture's list, so a link opened by the previous button has to be
        // dropped first.
        opened.clear();
        VXRateWindow window;
        EXPECT_FALSE(window.imageView()->pixmap().isNull());  // the icon of the bundle
        EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
        QPushButton* button = std::string(c.button) == "review"     ? window.reviewButton()
                              : std::string(c.button) == "feedback" ? window.feedbackButton()
                                                                    : window.cancelButton();
        button->click();
        // The result is 1 for all three buttons, even when the link is malformed, so it does not
        // tell which one was pressed.
        EXPECT_EQ(window.result(), 1);
        EXPECT_EQ(opened, c.opened);
    }
}

TEST_F(RateWindow, RunWindowAnswersYesWhenAButtonEndsItAndTheHookShowsNothing) {
    // The count is taken before the hook runs, so widgets left over from elsewhere do not matter.
    const auto before = QApplication::topLevelWidgets().size();
    VXRateWindow::runWindowIfNeeded();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Polls from inside the modal loop until the window is up, then clicks.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&poll] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* rate = dynamic_cast<VXRateWindow*>(w); rate && rate->isVisible()) {
                // Stopping before the click keeps the timer from firing again once the window is
                // on its way out.
                poll.stop();
                rate->cancelButton()->click();
                return;
            }
    });
    // runWindow blocks until a button ends it, so the timer must already be running; its ticks are
    // delivered by the window's own event loop.
    poll.start();
    EXPECT_TRUE(VXRateWindow::runWindow());
    EXPECT_TRUE(opened.empty());
}
