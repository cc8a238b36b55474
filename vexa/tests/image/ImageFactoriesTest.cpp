/*
 * Checks that the image factory functions refuse unusable input with a VexaException whose text
 * matches exactly.
 */
#include <gtest/gtest.h>

#include <vexa/io/ImageFactories.h>
#include <vexa/image/VexaException.h>

using namespace vexa;

namespace {

// Only VexaException is caught; another exception type escapes and fails the test.
void expectThrows(const std::function<void()>& run, const char* message) {
    try {
        run();
        ADD_FAILURE() << "no exception";
    } catch (const VexaException& e) {
        EXPECT_STREQ(e.what(), message);
    }
}

}  // namespace

TEST(ImageFactories, RefusedArguments) {
    expectThrows([] { CreateTileImage(std::shared_ptr<PxImage>()); }, "[CreateTileImage] invalid argument");
    // The wrapper itself exists but holds no image, so testing the outer pointer alone would not
    // be enough.
    expectThrows([] { CreateTileImage(std::make_shared<NpImage>(nullptr)); }, "[CreateTileImage] invalid argument");
    expectThrows([] { Convert(nullptr); }, "[Convert] invalid argument");
    expectThrows([] { CreateImage("/nonexistent/folder/picture.jpg"); }, "[CreateImage] failed");
}
