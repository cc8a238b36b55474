/*
 * Exercises the checks that a set of picture files must pass, on files made in a temporary folder
 * for each test. The fixture replaces the process-wide alert presenter with a scripted one that
 * records what it is shown, so a refusal is read from two places: the false result and the entry
 * in alerts_->shown. The first tests call the validator directly, a later one reaches it through
 * the choice of a custom texture, and the last one gives it a FIFO while a second thread stands by
 * to end a blocked read.
 */
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <atomic>

#include "Classes/Common/KLCommon+Paths.h"
#include "Classes/tests/Common/TestBundle.h"
#include "Classes/Common/VXCorValidateURLs.h"
#include "Platform/AppKit/Qt/Alert.h"
#include "Platform/Foundation/UserDefaults.h"
#include "support/TestPictures.h"

namespace {

class ValidateURLs : public ::testing::Test {
protected:
    // The presenter is held by both the fixture and the alert system, so a test can read the
    // record of alerts while the code it calls adds to it.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        alerts_ = std::make_shared<ns::ScriptedAlertPresenter>(nullptr);
        ns::setAlertPresenter(alerts_);
    }
    void TearDown() override { ns::setAlertPresenter(nullptr); }

    // The default is 8-bit grey, so pictures that differ only in name or size still agree in bit
    // depth.
    ns::URL image(const std::string& name, int width, int height, QImage::Format format = QImage::Format_Grayscale8,
                  const char* type = nullptr) {
        return apptest::savedPicture(dir_, name, width, height, format, type);
    }
    ns::URL tiff(const std::string& name, size_t width, size_t height) {
        return apptest::savedTiff(dir_, name, width, height, 128);
    }
    ns::URL junk(const std::string& name) {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path) << "not a picture at all";
        return ns::URL::fileURLWithPath(path);
    }

    // Declared first, so the temporary main bundle is in place before the other members are built
    // and goes only after they are destroyed.
    TestBundle bundle_;
    QTemporaryDir dir_;
    std::shared_ptr<ns::ScriptedAlertPresenter> alerts_;
};

TEST_F(ValidateURLs, MatchingSetsPassWithoutAlerts) {
    // One file passes every comparison; ".jpg" and ".jpeg" are one container type; untagged
    // files count as orientation 1.
    EXPECT_TRUE(VXCorValidateURLs::validateURLs({image("one.png", 30, 20)}));
    EXPECT_TRUE(VXCorValidateURLs::validateURLs({image("a.jpg", 30, 20), image("b.jpeg", 30, 20, QImage::Format_Grayscale8, "JPEG")}));
    EXPECT_TRUE(alerts_->shown.empty());
    EXPECT_TRUE(VXCorValidateURLs::validateURLs({}));
}

TEST_F(ValidateURLs, FirstFailedTestShowsItsOneAlert) {
    // urls is a function, not a ready list, so a case's files are made only when its turn comes.
    struct Case {
        const char* name;
        std::function<VXCorValidateURLs::URLs()> urls;
        std::string message;
        std::string informative;
    };
    // Each set shows which test comes first. The two sizes both have 24 million pixels, so the
    // sides themselves must be compared, and the alert counts images from 1. In the last set the
    // first two files already differ in type and width, yet the alert names u3.png: all files must
    // open before any comparison is made.
    const std::vector<Case> cases = {
        {"types", [&] { return VXCorValidateURLs::URLs{image("t.jpg", 40, 30), tiff("t.tif", 40, 30)}; },
         "Error", "All images should have the same file extension."},
        {"sizes", [&] { return VXCorValidateURLs::URLs{image("w.jpg", 6000, 4000), image("h.jpg", 4000, 6000)}; },
         "First image is 6000x4000 but image #2 is 4000x6000.", "Images do not have the same width and height."},
        {"depths", [&] { return VXCorValidateURLs::URLs{image("d8.png", 40, 30, QImage::Format_RGB888), image("d16.png", 40, 30, QImage::Format_RGBX64)}; },
         "Error", "Images do not have the same number of bits per channel."},
        {"third unreadable", [&] { return VXCorValidateURLs::URLs{image("u1.png", 40, 30), image("u2.jpg", 50, 30), junk("u3.png")}; },
         "The file \"u3.png\" could not be opened.",
         "It may be damaged or use a file format that CorvaneHDR doesn\u2019t recognize."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The one presenter serves every case; without this the second case would find two alerts.
        alerts_->shown.clear();
        EXPECT_FALSE(VXCorValidateURLs::validateURLs(c.urls()));
        // Must stop the test on failure, because the lines below index the first alert.
        ASSERT_EQ(alerts_->shown.size(), 1u);
        EXPECT_EQ(alerts_->shown[0].messageText, c.message);
        EXPECT_EQ(alerts_->shown[0].informativeText, c.informative);
        EXPECT_EQ(alerts_->shown[0].buttons, std::vector<std::string>{"OK"});
    }
}

TEST_F(ValidateURLs, SourceReadersAnswerTheirNeutralValues) {
    // Without a source the orientation is 1, the same as for an untagged file, while depth and
    // size come back as zero.
    EXPECT_EQ(VXCorValidateURLs::orientationForImageSource(nullptr), 1);
    EXPECT_EQ(VXCorValidateURLs::bitsPerComponentForImageSource(nullptr), 0);
    EXPECT_EQ(VXCorValidateURLs::sizeForImageSource(nullptr, false), ns::Size{});
}

TEST_F(ValidateURLs, ACustomTextureGoesThroughTheCheck) {
    ns::UserDefaults::standardUserDefaults().removeObjectForKey(KLCommon::kCustomTextureDirURLKey);
    KLCommon::setTextureValidator(nullptr);  // the application's own check
    std::optional<std::string> chosen = junk("paper.png").path();
    // The runner captures chosen by reference, so assigning a new path further down changes what
    // the next panel returns without installing another runner.
    KLCommon::setOpenPanelRunner([&](const std::string&, const std::vector<std::string>&) { return chosen; });
    EXPECT_FALSE(KLCommon::selectCustomTexture());
    ASSERT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(alerts_->shown[0].messageText, "The file \"paper.png\" could not be opened.");
    chosen = image("paper.jpg", 20, 20).path();
    EXPECT_EQ(KLCommon::selectCustomTexture(), chosen);
    // Still the one alert from the junk file: the readable picture added none.
    EXPECT_EQ(alerts_->shown.size(), 1u);
    ns::UserDefaults::standardUserDefaults().removeObjectForKey(KLCommon::kCustomTextureDirURLKey);
}

TEST_F(ValidateURLs, AFifoNamedAsAPhotoIsRefusedWithoutWaitingForAWriter) {
    const std::string fifo = dir_.filePath("fifo.jpg").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A good picture goes first, so the refusal can only come from the second file.
    const ns::URL photo = image("photo.jpg", 40, 30);
    // A watchdog sets a waiting reader free, so that a regression fails instead of hanging.
    std::promise<void> done;
    std::atomic<bool> waited{false};
    // Opening a FIFO to read normally blocks until a writer opens it. If the check has not
    // returned after 60 seconds, this thread notes that and becomes the writer for a moment, which
    // releases the reader.
    std::thread watchdog([&, finished = done.get_future()] {
        if (finished.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return;
        waited = true;
        // With O_NONBLOCK this open fails at once when nobody is reading, so the watchdog cannot
        // get stuck itself.
        const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
    });
    const bool passed = VXCorValidateURLs::validateCanOpenURLs({photo, ns::URL::fileURLWithPath(fifo)});
    // Has to come before the join, which would otherwise last until the watchdog's 60 seconds are
    // over.
    done.set_value();
    watchdog.join();
    EXPECT_FALSE(waited) << "the check waited on the FIFO";
    EXPECT_FALSE(passed);
    ASSERT_EQ(alerts_->shown.size(), 1u);
    EXPECT_EQ(alerts_->shown[0].messageText, "The file \"fifo.jpg\" could not be opened.");
}

}  // namespace
