/*
 * Checks the small preview a document offers and the image properties it reads from its original
 * file. The preview comes from the processed thumbnail, turned to the processor's orientation, or
 * from the original file when there is no such thumbnail. Both results are kept once made, so the
 * tests change or delete the source afterwards to see when the kept value is used and when it is
 * replaced.
 */
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include <Platform/ImageIO/ImageWriter.h>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/tests/support/HeardNotifications.h"
#include "Document/DocumentFakes.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/tests/support/ScopedUserFolders.h"

namespace fs = std::filesystem;

namespace {

imageio::ImageRef bitmap(size_t w, size_t h) { return apptest::greyBitmap(w, h, 0x40); }

// A small picture that turns as asked.
struct Thumbnail : FakeImage {
    explicit Thumbnail(ns::Size s) : FakeImage(s) {}
    imageio::ImageRef CGImage() override { return bitmap(size_t(s_.width), size_t(s_.height)); }
    std::shared_ptr<VXImageProtocol> imageByApplyingOrientation(uint32_t o) override {
        // Orientations 5 to 8 include a quarter turn and swap the sides: 60 by 40 under
        // orientation 6 becomes 40 by 60. The others keep the size.
        return std::make_shared<Thumbnail>(o >= 5 ? ns::Size{s_.height, s_.width} : s_);
    }
};

struct TurnedProcessor : FakeProcessor {
    uint64_t orientation() const override { return 6; }
};

class DocumentThumbnails : public ::testing::Test {
protected:
    vxtest::ScopedUserFolders folders;
    BoundFakes fakes;
};

// Runs the body and returns how many thumbnail notices were posted for the given object meanwhile.
int posts(const void* object, const std::function<void()>& body) {
    return apptest::countPosts(kVXProcessedThumbnailDidChange, object, body);
}

}  // namespace

TEST_F(DocumentThumbnails, PreviewFollowsTheProcessedThumbnailTurnedAsTheProcessor) {
    auto doc = std::make_shared<VXDocument>();
    EXPECT_FALSE(doc->preview());  // no thumbnail, no original image
    doc->setImageProcessor(std::make_shared<TurnedProcessor>());
    auto first = std::make_shared<Thumbnail>(ns::Size{60, 40});
    EXPECT_EQ(posts(vxIdentity(doc.get()), [&] { doc->setProcessedThumbnail(first); }), 1);
    ASSERT_TRUE(doc->preview());
    EXPECT_EQ(doc->preview()->width, 40);  // orientation 6
    EXPECT_EQ(doc->preview()->height, 60);
    // Held for an identity check: setting the same thumbnail again must neither post a notice nor
    // build a new picture.
    const imageio::ImageRef kept = doc->preview()->cgImage;
    EXPECT_EQ(posts(vxIdentity(doc.get()), [&] { doc->setProcessedThumbnail(first); }), 0);
    EXPECT_EQ(doc->preview()->cgImage, kept);
    EXPECT_EQ(posts(vxIdentity(doc.get()), [&] { doc->setProcessedThumbnail(std::make_shared<Thumbnail>(ns::Size{20, 10})); }), 1);
    ASSERT_TRUE(doc->preview());
    // The 20 by 10 thumbnail after its quarter turn, so the kept preview was replaced and not
    // reused.
    EXPECT_EQ(doc->preview()->width, 10);

    // Without a processed thumbnail: the original file's picture, at most 100 long.
    const fs::path original = folders.root() / "photo.png";
    ASSERT_TRUE(imageio::writeImageFile(original.string(), "public.png", *bitmap(400, 300), {}));
    auto other = std::make_shared<VXDocument>();
    other->setOriginalImagePath(original.string());
    ASSERT_TRUE(other->preview());
    // The source is 400 by 300, so it has to be scaled down; the next check sees that it stays
    // wider than high.
    EXPECT_LE(std::max(other->preview()->width, other->preview()->height), 100);
    EXPECT_GT(other->preview()->width, other->preview()->height);
}

TEST_F(DocumentThumbnails, PropertiesAreReadOnceWithoutOrientation) {
    const fs::path original = folders.root() / "later.png";
    auto doc = std::make_shared<VXDocument>();
    doc->setOriginalImagePath(original.string());
    EXPECT_FALSE(doc->imageProperties());  // not there yet
    // The file appears only after a failed read, which shows that a miss is not remembered while a
    // success is.
    ASSERT_TRUE(imageio::writeImageFile(original.string(), "public.png", *bitmap(30, 20), {}));
    ASSERT_TRUE(doc->imageProperties());  // tried again
    EXPECT_EQ(doc->imageProperties()->number(imageio::key::PixelWidth), 30);
    EXPECT_TRUE(doc->imageProperties()->dictionary(imageio::key::TIFFDictionary));
    // With the file gone, the properties can only come from memory.
    fs::remove(original);
    EXPECT_TRUE(doc->imageProperties());  // kept

    // The orientation is written in two places, at the top level and in the TIFF dictionary, and
    // both must go. The maker entry shows that the rest of the dictionary survives.
    imageio::Dictionary portrait, tiff;
    portrait.set(imageio::key::Orientation, 6);
    tiff.set(imageio::key::TIFFOrientation, 6);
    tiff.set(imageio::key::TIFFMake, "Maker");
    portrait.set(imageio::key::TIFFDictionary, tiff);
    auto properties = VXDocument::extractProperties(imageio::ImageSource::createWithImage(bitmap(2, 3), portrait, "public.jpeg"));
    ASSERT_TRUE(properties);
    EXPECT_FALSE(properties->contains(imageio::key::Orientation));
    ASSERT_TRUE(properties->dictionary(imageio::key::TIFFDictionary));
    EXPECT_FALSE(properties->dictionary(imageio::key::TIFFDictionary)->contains(imageio::key::TIFFOrientation));
    EXPECT_EQ(properties->dictionary(imageio::key::TIFFDictionary)->find(imageio::key::TIFFMake)->string(), "Maker");
    // No source gives no properties, without a failure.
    EXPECT_FALSE(VXDocument::extractProperties(nullptr));
}
