/*
 * Checks that a JSON configuration file sets the flags of the shared image reader and the effects
 * provider, and that a bad file changes none of them. Those flags belong to the whole process, so
 * the fixture takes a snapshot before each test and restores it afterwards. The last test covers a
 * processor class that sets some of the same flags itself, once.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXImageReader.h"
#include "VXCore/ImageProcessing/VXVel17Processor/VXVel17Processor.h"
#include "VXCore/ImageProcessing/VXVexaProcessorConfigManager.h"

namespace {

// A snapshot of five process-wide flags. Both now() and the expected values in the tests fill it
// by position, so a change in the order of the fields must be made in all of them.
struct ReaderFlags {
    bool raw, provider, newOpen, fine, fast;
    static ReaderFlags now() {
        auto& r = VXImageReader::sharedReader();
        return {r.isApplyRawDevelop(), VXIPEffectsProvider::replaceEffectIDIntoRawID(), r.isUseNewOpenMethod(),
                r.isFineDenoise(), r.isFastRawPreview()};
    }
    void restore() const {
        auto& r = VXImageReader::sharedReader();
        r.setApplyRawDevelop(raw);
        VXIPEffectsProvider::setReplaceEffectIDIntoRawID(provider);
        r.setUseNewOpenMethod(newOpen);
        r.setFineDenoise(fine);
        r.setFastRawPreview(fast);
    }
    bool operator==(const ReaderFlags&) const = default;
};

class ConfigManagerTest : public ::testing::Test {
protected:
    // Runs even when an assertion has ended the test early, so changed flags do not reach the next
    // test.
    void TearDown() override { saved_.restore(); }
    std::string write(const std::string& name, const std::string& text) {
        const auto path = (folders_.root() / name).string();
        // The stream closes at the end of this statement, so the text is on disk before the path
        // is returned.
        std::ofstream(path) << text;
        return path;
    }
    vxtest::ScopedUserFolders folders_;
    // Read while the fixture is being constructed, before the test body can change a flag.
    ReaderFlags saved_ = ReaderFlags::now();
};

TEST_F(ConfigManagerTest, FlagsAreAppliedFromVexaFlags) {
    // The numbers 1 and 0 count as true and false. Unknown keys are passed over, including one
    // that merely begins like a known key and holds a string.
    const auto path = write("c.json", R"({"VexaFlags": {"ImageReaderAppliesRAWDevelop": false, "ReplaceEffectIDIntoRawID": 1,
        "ImageReaderNewOpenMethod": true, "ImageReaderFineDenoise": 0, "ImageReaderFastRawPreview": true, "Other": true,
        "ImageReaderFineDenoiseX": "yes"}})");
    EXPECT_TRUE(VXVexaProcessorConfigManager::loadFromFile(path));
    EXPECT_EQ(ReaderFlags::now(), (ReaderFlags{false, true, true, false, true}));
    const auto before = ReaderFlags::now();
    // An empty section and a missing one both count as success, and neither resets a flag to a
    // default.
    EXPECT_TRUE(VXVexaProcessorConfigManager::loadFromFile(write("e.json", R"({"VexaFlags": {}})")));
    EXPECT_TRUE(VXVexaProcessorConfigManager::loadFromFile(write("n.json", R"({"Other": 1})")));
    EXPECT_EQ(ReaderFlags::now(), before);
}

TEST_F(ConfigManagerTest, UnreadableOrMalformedAnswersNoAndAppliesNothing) {
    const auto before = ReaderFlags::now();
    // Three kinds of failure: text cut off inside a known flag, valid JSON whose root is a list,
    // and a file that does not exist.
    for (const std::string& path : {write("bad.json", "{\"VexaFlags\": {\"ImageReaderFineDenoise\": tru"),
                                    write("list.json", "[1, 2]"), (folders_.root() / "missing.json").string()}) {
        // The first call passes no error object, so the log is the only place where the reason
        // appears. The second call passes one and expects a message in it.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(VXVexaProcessorConfigManager::loadFromFile(path)) << path << ": also without an error";
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << "logged";
        ns::Error error;
        EXPECT_FALSE(VXVexaProcessorConfigManager::loadFromFile(path, &error));
        EXPECT_FALSE(error.message.empty());
    }
    EXPECT_EQ(ReaderFlags::now(), before);
}

TEST_F(ConfigManagerTest, ShippedConfigurationParses) {
    const char* root = std::getenv("VX_SOURCE_DIR");
    // Without the variable the file cannot be located, so the test is skipped and not failed.
    if (!root) GTEST_SKIP() << "no source tree";
    const auto shipped = std::filesystem::path(root) / "Resources" / "VXVexaConfig.json";
    ASSERT_TRUE(std::filesystem::exists(shipped));
    EXPECT_TRUE(VXVexaProcessorConfigManager::loadFromFile(shipped.string()));
}

TEST_F(ConfigManagerTest, Vel17ProcessorFixesItsFlagsOnFirstUse) {
    // Nothing else in this program uses the class, so this is its first use.
    auto& reader = VXImageReader::sharedReader();
    // Each flag is first set to the opposite of what the processor will choose, so that the checks
    // after init can only pass if it really sets them.
    reader.setUseNewOpenMethod(true);
    reader.setApplyRawDevelop(false);
    VXIPEffectsProvider::setReplaceEffectIDIntoRawID(false);
    auto p = VXVel17Processor::init();
    ASSERT_TRUE(p);
    EXPECT_FALSE(reader.isUseNewOpenMethod());
    EXPECT_TRUE(reader.isApplyRawDevelop());
    EXPECT_TRUE(VXIPEffectsProvider::replaceEffectIDIntoRawID());
    // Flipping one flag and creating a second processor tells a one-time set-up from one that runs
    // on each init.
    reader.setUseNewOpenMethod(true);
    VXVel17Processor::init();
    EXPECT_TRUE(reader.isUseNewOpenMethod()) << "set up once, not on every processor";
}

}  // namespace
