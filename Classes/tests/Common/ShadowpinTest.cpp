#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "Classes/Common/Helpers/VXShadowpin/VXShadowpin.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/tests/DistributedObjects/RecordingPeer.h"

namespace {

struct Shadowpin : ::testing::Test {
    std::filesystem::path dir;
    std::filesystem::path record;
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vx-shadowpin-XXXXXX").string();
        dir = mkdtemp(pattern.data()) ? pattern : std::string();
        record = dir / "record.txt";
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::unique_ptr<VXShadowpin> start() {
        return std::make_unique<VXShadowpin>(dotest::selfExecutable(),
                                             std::vector<std::string>{"VX_DO_RECORDING_PEER=" + record.string()});
    }
    std::string recorded() const { return dotest::readAll(record); }
};

using dotest::pumpUntil;

}  // namespace

TEST_F(Shadowpin, ValuesSetBeforeLaunchArriveInOrderAndOnlyChangesAfterwards) {
    auto link = start();
    ASSERT_TRUE(link->isStarted());
    link->setHidden(true);
    link->setOffset({1.5, -2});
    link->setFrozen(true);
    link->setFrozenPosition({3, 4});
    link->shadowpinAppDidFinishLaunching(link->processIdentifier() + 1);  // someone else's notice
    EXPECT_FALSE(link->isLinked());
    ASSERT_TRUE(pumpUntil([&] { return link->isLinked(); }));
    link->setHidden(true);  // unchanged: nothing is sent
    link->setOffset({1.5, -2});
    link->setHidden(false);
    link.reset();  // ends the helper
    const std::string expected = "setParentPid: " + std::to_string(getpid()) +
                                 "\nsetHidden: 1\nsetOffset: 1.5 -2\nsetFrozen: 1\nsetFrozenPosition: 3 4\n"
                                 "setHidden: 0\nterminate\n";
    EXPECT_TRUE(pumpUntil([&] { return recorded() == expected; })) << recorded();
}

TEST_F(Shadowpin, AReleaseBeforeLaunchSendsNothingAndNoHelperOnlyStores) {
    {
        auto link = start();
        link->setHidden(true);
        link->setFrozenPosition({7, 8});
    }
    ns::RunLoop::main().runUntilIdle();  // a late notice finds nobody
    EXPECT_EQ(recorded(), "");

    VXShadowpin alone("/nonexistent/Shadowpin");
    EXPECT_FALSE(alone.isStarted());
    alone.setOffset({5, 6});
    alone.setFrozen(true);
    EXPECT_EQ(alone.offset(), (ns::Point{5, 6}));
    EXPECT_TRUE(alone.isFrozen());
    alone.shadowpinAppDidFinishLaunching(0);
    EXPECT_FALSE(alone.isLinked());
    EXPECT_EQ(VXShadowpin::helperExecutablePath().substr(VXShadowpin::helperExecutablePath().rfind('/') + 1), "Shadowpin");
}
