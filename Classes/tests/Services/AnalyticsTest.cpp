/*
 * Builds analytics actions by key, fires them and reads back what lands in two static logs.
 * VXTrackUserAction::fire adds a short line, key and label joined by a bar, to sink() and a longer
 * one with the filing to tracked(). The appearance found for a key can refile the events built
 * from that key later. Since the tests share both logs, the fixture empties them before each test.
 */
#include <gtest/gtest.h>

#include "Classes/Service/Services/VXTrackUserAction.h"
#include "Platform/Foundation/Bundle.h"

namespace {

class Analytics : public ::testing::Test {
protected:
    void SetUp() override {
        ns::Bundle::setMainBundlePath(VX_SOURCE_DIR);
        VXAnalytics::sink().clear();
        VXAnalytics::tracked().clear();
    }
    void TearDown() override { ns::Bundle::setMainBundlePath({}); }
};

TEST_F(Analytics, EventsCarryTheirKeyLabelAndConfiguredFiling) {
    struct Case {
        std::shared_ptr<VXTrackUserAction> action;
        const char* recorded;
    };
    const Case cases[] = {
        {VXAppLaunchAction::standaloneExecution(), "Load IS_At Launch_App Launched|as Standalone"},
        {VXAppLaunchAction::executedAsPluginNamed(VXTrackedAppLaunchMode::asPluginPhotoshopElements()),
         "Load IS_At Launch_App Launched|PSElementsPlugin"},
        {VXGenericAction::batchProcessingCanceled(), "Batch Processing|Cancel"},
        {VXGenericAction::batchProcessingProcessed(), "Batch Processing|Processed"},
        {VXGenericAction::openImageInRAW(true), "Open Image|RAW"},
        {VXGenericAction::openImageInRAW(false), "Open Image|non-RAW"},
        {VXEditImageScreenAction::filterResetAll(), "Edit IS_Edit Panel_Reset Filters|Reset All"},
        {VXEditImageScreenAction::cropToolCanceled(), "Edit IS_Topbar-Menu_Crop Tool|Cancel"},
        {VXEditImageScreenAction::exportToImage(), "Edit IS_Global_Export-Share|Exported To Image"},
        {VXEditImageScreenAction::startEditing(), "Edit IS_Global_Start Editing"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.action) << c.recorded;
        VXTrackUserAction::fire(c.action);
        // Lines pile up over the loop, so the newest one, at back(), belongs to the action just
        // fired.
        EXPECT_EQ(VXAnalytics::sink().lines().back(), c.recorded);
    }
    // The first case fired sits at the front: its key, then screen Load IS, category At Launch and
    // action App Launched, then its label.
    EXPECT_EQ(VXAnalytics::tracked().lines().front(),
              "Load IS_At Launch_App Launched|Load IS|At Launch|App Launched|as Standalone");
    // Each class builds actions of its own class.
    EXPECT_TRUE(std::dynamic_pointer_cast<VXGenericAction>(cases[2].action));
}

TEST_F(Analytics, AnUnknownKeyBuildsNothingAndFiresNothing) {
    EXPECT_FALSE(VXTrackUserAction::eventKeyed("No Such Event"));
    // An unknown key gives a null action, and fire has to take that null without logging a line.
    VXTrackUserAction::fire(VXGenericAction::eventKeyed("No Such Event", std::string("label")));
    EXPECT_TRUE(VXAnalytics::sink().lines().empty());
    EXPECT_FALSE(VXTrackUserAction::appearanceForEventKeyed(""));
}

TEST_F(Analytics, AppearancesRehomeEventsAndTheCallersLabelWins) {
    const auto launch = VXAppLaunchAction::eventKeyed(VXAppLaunchAction::kLaunchEventKey);
    ASSERT_TRUE(launch);
    const auto open = VXTrackUserAction::appearanceForEventKeyed(VXGenericAction::kOpenImageEventKey);
    // Both lookups give the same object, which is why the setters called on it below reach events
    // built afterwards.
    EXPECT_EQ(open, VXTrackUserAction::appearanceForEventKeyed(VXGenericAction::kOpenImageEventKey));

    auto before = VXGenericAction::openImageInRAWUndefined();
    ASSERT_TRUE(before);
    EXPECT_EQ(before->screen(), "Generic");
    EXPECT_FALSE(before->label());

    // What the start screen does when it appears.
    open->setScreen(launch->screen());
    open->setCategory(launch->category());
    open->setLabel("from appearance");
    auto after = VXGenericAction::openImageInRAWUndefined();
    EXPECT_EQ(after->screen(), "Load IS");
    EXPECT_EQ(after->category(), "At Launch");
    EXPECT_EQ(after->action(), "Open Image");
    EXPECT_EQ(after->label(), "from appearance");
    // The appearance's label is only a fallback for events built without one.
    EXPECT_EQ(VXGenericAction::openImageAddingLabel("mine")->label(), "mine");

    // Another test builds Open Image events too, so the appearance is emptied again rather than
    // left to refile them.
    open->setScreen(std::nullopt);
    open->setCategory(std::nullopt);
    open->setLabel(std::nullopt);
}

}  // namespace
