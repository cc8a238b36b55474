#pragma once

#include <Platform/ImageIO/ImageSource.h>
#include <tiffio.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/OnboardTourView/VXOnboardingViewController.h"
#include "Classes/Common/VXNotificationNames.h"
#include "KalvikExtension/PhotoEditingViewController.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Photos/Qt/ExtensionHost.h"
#include "support/TestData.h"

namespace exttest {

namespace fs = std::filesystem;

// The text of an ICC profile's description tag (of type 'desc'); empty when there is none. The
// library makes its profiles when it starts, with that moment in their header, so profiles of
// two processes are compared by what they describe.
inline std::string iccDescription(const std::vector<uint8_t>& icc) {
    auto be32 = [&](size_t at) -> uint32_t {
        return at + 4 > icc.size() ? 0 : uint32_t(icc[at]) << 24 | uint32_t(icc[at + 1]) << 16 | uint32_t(icc[at + 2]) << 8 | icc[at + 3];
    };
    const uint32_t tags = be32(128);
    for (uint32_t i = 0; i < tags && i < 100; ++i) {
        const size_t entry = 132 + size_t(i) * 12;
        if (be32(entry) != 0x64657363) continue;  // 'desc'
        const size_t at = be32(entry + 4);
        if (be32(at) != 0x64657363) return {};
        const uint32_t count = be32(at + 8);
        if (count == 0 || at + 12 + count > icc.size()) return {};
        return std::string(icc.begin() + long(at + 12), icc.begin() + long(at + 12 + count - 1));
    }
    return {};
}

// What the host gets for the sample photo: one 16-bit sRGB TIFF page of its size, upright with
// the orientation tag saying so, carrying the photo's EXIF.
inline void expectRenderedPhoto(const std::string& rendered, const std::string& photo, int width, int height) {
    TIFF* tiff = TIFFOpen(rendered.c_str(), "r");
    ASSERT_TRUE(tiff);
    EXPECT_EQ(TIFFNumberOfDirectories(tiff), 1);
    TIFFClose(tiff);
    auto source = imageio::ImageSource::createWithPath(rendered);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->type(), "public.tiff");
    const auto properties = source->copyProperties(0);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->number(imageio::key::PixelWidth), width);
    EXPECT_EQ(properties->number(imageio::key::PixelHeight), height);
    EXPECT_EQ(properties->number(imageio::key::Depth), 16);
    EXPECT_EQ(properties->number(imageio::key::Orientation), 1);
    const auto original = imageio::ImageSource::createWithPath(photo)->copyProperties(0);
    ASSERT_TRUE(original);
    const imageio::Dictionary* exif = properties->dictionary(imageio::key::ExifDictionary);
    const imageio::Dictionary* originalExif = original->dictionary(imageio::key::ExifDictionary);
    ASSERT_TRUE(exif && originalExif);
    EXPECT_GT(exif->number("ExposureTime"), 0);
    EXPECT_EQ(exif->number("ExposureTime"), originalExif->number("ExposureTime"));
    const auto image = source->createImage(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(iccDescription(image->iccProfile), "sRGB IEC61966-2.1");
}

// The extension's bundle beside the built program, a temporary folder for the host's files, and
// the host double with a fresh controller.
struct ExtensionFixture : ::testing::Test {
    vxtest::TempDir temp;
    fs::path folder = temp.path();
    std::unique_ptr<ph::ExtensionHost> host;
    std::shared_ptr<PhotoEditingViewController> controller;

    void SetUp() override {
        ns::Bundle::setMainBundlePath(VX_EXTENSION_BUNDLE);
        VXOnboardingViewController::setOnboardingAlreadyShown();
        controller = PhotoEditingViewController::make();
        host = std::make_unique<ph::ExtensionHost>(controller);
    }
    void TearDown() override {
        host.reset();
        controller.reset();
        ns::RunLoop::main().runUntilIdle();
        ns::Bundle::setMainBundlePath({});
    }

    std::string rendered() const { return (folder / "FullSizeRender.tiff").string(); }
    static constexpr const char* kSamplePhoto = "brackets-ghost-people/IMG_0960.JPG";
    std::string plainPicture(int width, int height) const {
        const std::string path = (folder / ("plain-" + std::to_string(width) + "x" + std::to_string(height) + ".png")).string();
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor(120, 90, 60));
        image.save(QString::fromStdString(path));
        return path;
    }

    // Waits for the controller's document, then for the end of its load (loaded or given up),
    // so that no load outlives its test. Whether the photo loaded is the answer.
    static bool waitForLoad(PhotoEditingViewController& c, std::chrono::seconds limit = std::chrono::seconds(120)) {
        if (!ns::RunLoop::main().runUntil([&] { return c.document() != nullptr; }, std::chrono::seconds(30))) return false;
        const void* document = vxIdentity(c.document().get());
        bool loaded = false, cancelled = false;
        auto& center = ns::NotificationCenter::defaultCenter();
        ns::Observation a = center.addObserver(kVXDocumentDidLoad, document, [&](const ns::Notification&) { loaded = true; });
        ns::Observation b = center.addObserver(VXDocumentNotification::loadCancelled(), document,
                                               [&](const ns::Notification&) { cancelled = true; });
        ns::RunLoop::main().runUntil([&] { return loaded || cancelled; }, limit);
        return loaded;
    }
    // Opens the photo in the host and waits for the document's load to end.
    bool openAndLoad(const std::string& photo, ph::ExtensionHost::Order order = ph::ExtensionHost::Order::InputFirst) {
        return host->open(photo, rendered(), order) && waitForLoad(*controller);
    }
    bool finishAndWait() {
        host->finish();
        return ns::RunLoop::main().runUntil([&] { return host->state() != ph::ExtensionHost::State::Finishing; },
                                            std::chrono::seconds(120));
    }
};

}  // namespace exttest
