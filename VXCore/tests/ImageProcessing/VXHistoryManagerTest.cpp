/*
 * Drives a history manager through steps, undo, previews and failures, and checks its records,
 * level, notifications and snapshot files. A delegate plays the document: it writes one text per
 * snapshot and reads it back on restore, so the text tells which state is live. A step is
 * registered before its change, so record n holds the state at level n, and the newest state has
 * no snapshot until a force save adds one. Registrations fold together until the main run loop
 * passes, hence the loop run in the step helper.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"

namespace {

namespace fs = std::filesystem;

// A document of one text, written to "<uuid>.state" in the history folder.
struct SnapshotDelegate : VXHistoryManagerDelegate {
    std::string document = "s0";
    bool failSave = false, failRestore = false;
    std::vector<std::string> saved, restored, removed;

    std::string file(VXHistoryManager& m, const std::string& uuid) { return m.historyPath() + "/" + uuid + ".state"; }

    void historyManagerSaveStateForHistoryWithUUID(VXHistoryManager& m, const std::string& uuid,
                                                   const SaveHandler& handler) override {
        saved.push_back(uuid);
        const bool ok = !failSave && ns::PropertyListSerialization::writePropertyList(
                                         ns::Dictionary{{"document", document}}, file(m, uuid), true);
        // Runs before this method returns. The hash carries the text, so "h-s0" shows that "s0"
        // was captured.
        if (handler) handler(ok ? std::optional<ns::Dictionary>(ns::Dictionary{{"Hash", "h-" + document}}) : std::nullopt);
    }
    void historyManagerRestoreStateForUUID(VXHistoryManager& m, const std::string& uuid,
                                           const RestoreHandler& handler) override {
        restored.push_back(uuid);
        auto v = failRestore ? std::nullopt : ns::PropertyListSerialization::propertyListWithContentsOfFile(file(m, uuid));
        if (v) document = v->asDictionary()->at("document").stringValue();
        handler(v.has_value());
    }
    void historyManagerRemoveStateForUUID(VXHistoryManager& m, const std::string& uuid) override {
        removed.push_back(uuid);
        fs::remove(file(m, uuid));
    }
};

class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager_->setDelegate(delegate_);
        for (const char* name : {VXHistoryManagerRegisterNewStateNotification, VXHistoryCurrentLevelDidChangeNotification})
            observations_.push_back(ns::NotificationCenter::defaultCenter().addObserver(
                name, manager_.get(), [this](const ns::Notification& n) { notes_.push_back(n.name); }));
    }
    // The change a setter makes: register first, then change, then let the loop pass.
    void step(const std::string& name, const std::string& newDocument) {
        // With the document at "s0", step("A", "s1") stores "s0" under A and leaves "s1" in memory
        // alone. Changing the text first would put the new state into the snapshot, and undo would
        // go nowhere.
        manager_->registerHistoryWithActionName(name);
        delegate_->document = newDocument;
        // Ends the hold of this registration; without it the next step under another name would be
        // dropped.
        ns::RunLoop::main().runUntilIdle();
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& r : manager_->historyDictsArray()) out.push_back(r.at("actionName").stringValue());
        return out;
    }

    // Declared first, so the user folders are redirected before the manager picks its paths and
    // are released after it is gone, since members are destroyed in reverse order.
    vxtest::ScopedUserFolders folders_;
    std::shared_ptr<VXHistoryManager> manager_ = VXHistoryManager::create();
    std::shared_ptr<SnapshotDelegate> delegate_ = std::make_shared<SnapshotDelegate>();
    std::vector<ns::Observation> observations_;
    std::vector<std::string> notes_;
};

// One record makes two levels: level 0 is the state before A, called "Original", and level 1 is
// the state after it.
TEST_F(HistoryTest, AFirstStepGivesOneRecordAtLevelOneNamedAfterItsAction) {
    step("A", "s1");
    EXPECT_EQ(names(), std::vector<std::string>{"A"});
    EXPECT_EQ(manager_->currentLevelOfHistory(), 1u);
    EXPECT_TRUE(manager_->canUndo());
    EXPECT_FALSE(manager_->canRedo());
    EXPECT_EQ(manager_->levelsOfHistory(), 2u);
    EXPECT_EQ(manager_->actionNameOfLevel(0), "Original");
    EXPECT_EQ(manager_->actionNameOfLevel(1), "A");
    EXPECT_EQ(manager_->undoActionName(), "A");
    EXPECT_EQ(manager_->historyDictsArray()[0].at("hash"), ns::Value("h-s0"));
    EXPECT_EQ(notes_, (std::vector<std::string>{VXHistoryManagerRegisterNewStateNotification,
                                                VXHistoryCurrentLevelDidChangeNotification}));
    EXPECT_TRUE(manager_->edited());
}

// After A the one record holds "s0", and "s1" exists in memory alone. Undo therefore saves "s1" as
// a second record and then restores record 0; redo restores record 1, the force save. Without that
// extra record there would be nothing to go forward to.
TEST_F(HistoryTest, UndoForceSavesTheTopAndRedoRestoresIt) {
    step("A", "s1");
    notes_.clear();
    manager_->undo();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "--FORCE SAVE--"}));
    EXPECT_EQ(manager_->currentLevelOfHistory(), 0u);
    EXPECT_EQ(delegate_->document, "s0");
    EXPECT_TRUE(manager_->canRedo());
    EXPECT_EQ(manager_->redoActionName(), "A");
    // The force save posts nothing of its own: only the level change.
    EXPECT_EQ(notes_, std::vector<std::string>{VXHistoryCurrentLevelDidChangeNotification});
    ns::RunLoop::main().runUntilIdle();
    manager_->redo();
    EXPECT_EQ(delegate_->document, "s1");
    EXPECT_EQ(manager_->currentLevelOfHistory(), 1u);
    EXPECT_EQ(delegate_->restored.back(), manager_->historyDictsArray()[1].at("uuid").stringValue());
}

// The forced snapshot holds the state after A, which is the very state B has to store before its
// change. The record becomes B's and keeps its uuid, so no second save is made.
TEST_F(HistoryTest, AStepAtTheTopAfterAForceSaveTakesOverItsSnapshot) {
    step("A", "s1");
    manager_->saveCurrentSatateIfNeaded();
    ns::RunLoop::main().runUntilIdle();
    const std::string forced = manager_->historyDictsArray().back().at("uuid").stringValue();
    const auto saves = delegate_->saved.size();
    step("B", "s2");
    EXPECT_EQ(delegate_->saved.size(), saves);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(manager_->historyDictsArray()[1].at("uuid").stringValue(), forced);
}

// Before C the records are A with "s0", B with "s1" and the force save with "s2", at level 1. C
// cuts the list behind A, deletes the two upper snapshots and adds its own record, which brings
// the level to 2.
TEST_F(HistoryTest, AStepAfterUndoDropsTheRedoStepsAndTheirSnapshots) {
    step("A", "s1");
    step("B", "s2");
    manager_->undo();
    ns::RunLoop::main().runUntilIdle();
    const auto before = manager_->historyDictsArray();
    step("C", "s3");
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(manager_->currentLevelOfHistory(), 2u);
    EXPECT_EQ(delegate_->removed.size(), 2u);  // B's snapshot and the force save above it
    for (const auto& uuid : delegate_->removed) EXPECT_FALSE(fs::exists(delegate_->file(*manager_, uuid)));
}

// The hold left by the manager's own force save must not swallow a step that follows at once,
// whereas two steps of the caller in one pass would fold.
TEST_F(HistoryTest, AStepRightAfterAnUndoOrAFoldedPreviewInTheSamePassIsRecorded) {
    step("A", "s1");
    step("B", "s2");
    // The undo force-saves the top; the step made in the same pass is the user's and stays.
    manager_->undo();
    manager_->registerHistoryWithActionName("C");
    delegate_->document = "s3";
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(manager_->currentLevelOfHistory(), 2u);
    ns::RunLoop::main().runUntilIdle();

    // A menu's preview folded back to where it began, then the choice: one step after "C".
    manager_->startTemporaryHistoryMode();
    step("Blend", "s4");
    // Goes back to level 2, where the preview began, so the choice registered next gives level 3
    // and not level 4.
    manager_->applyTemporaryAndRemoveSameLogicSteps(true);
    manager_->registerHistoryWithActionName("Blend");
    delegate_->document = "s4";
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(manager_->currentLevelOfHistory(), 3u);
    EXPECT_EQ(manager_->undoActionName(), "Blend");
    EXPECT_FALSE(manager_->canRedo());
    manager_->undo();
    EXPECT_EQ(delegate_->document, "s3");
}

// The first registration of a pass makes the record and holds others off. A later one under the
// same name just replaces the additional info, here 10, then 20, then 30.
TEST_F(HistoryTest, RegistrationsOfOnePassOrOfATrackingStretchFoldIntoOneStep) {
    manager_->registerHistoryWithActionName("Opacity", ns::Value(10));
    manager_->registerHistoryWithActionName("Opacity", ns::Value(20));  // same name: takes the info
    manager_->registerHistoryWithActionName("Blend");                   // another name: dropped
    // Passing the loop in tracking mode doesn't end the hold, so a drag over many passes gives one
    // undo step.
    ns::RunLoop::main().runUntilIdle(ns::EventTrackingRunLoopMode);     // the mouse is tracked
    manager_->registerHistoryWithActionName("Opacity", ns::Value(30));
    EXPECT_EQ(names(), std::vector<std::string>{"Opacity"});
    EXPECT_EQ(manager_->additionalInfoOfLevel(1), ns::Value(30));
    EXPECT_EQ(manager_->undoActionName(), "Opacity 30");
    ns::RunLoop::main().runOnce(ns::DefaultRunLoopMode);
    manager_->registerHistoryWithActionName("Blend");
    EXPECT_EQ(names(), (std::vector<std::string>{"Opacity", "Blend"}));

    // A hold the caller takes folds the inner registrations too.
    ns::RunLoop::main().runUntilIdle();
    manager_->setDisableHistoryRegistration(true);
    manager_->registerHistoryWithActionName("Inner");
    manager_->setDisableHistoryRegistration(false);
    EXPECT_EQ(names().size(), 2u);
}

// A, B and C fill the limit with "s0", "s1" and "s2". D would make a fourth record, so A goes with
// its file and the level stays at 3 instead of rising to 4. Level 0 is then the state before B.
TEST_F(HistoryTest, WithThreeLevelsAtMostTheFourthStepDropsTheOldestSnapshot) {
    manager_->setMaxLevelsOfHistory(3);
    step("A", "s1");
    step("B", "s2");
    step("C", "s3");
    const std::string oldest = manager_->historyDictsArray()[0].at("uuid").stringValue();
    step("D", "s4");
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "C", "D"}));
    EXPECT_EQ(manager_->currentLevelOfHistory(), 3u);
    EXPECT_EQ(delegate_->removed, std::vector<std::string>{oldest});
    EXPECT_FALSE(fs::exists(delegate_->file(*manager_, oldest)));
}

// The level moves once the delegate reports success. On failure it stays at 1 and the applying
// flag is cleared, yet the level notice still goes out to observers.
TEST_F(HistoryTest, AFailedRestoreLogsKeepsTheLevelAndStillPosts) {
    step("A", "s1");
    delegate_->failRestore = true;
    notes_.clear();
    testing::internal::CaptureStderr();
    manager_->undo();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Can't apply level of history 0"), std::string::npos) << log;
    EXPECT_EQ(manager_->currentLevelOfHistory(), 1u);
    EXPECT_FALSE(manager_->applyingHistoryLevel());
    EXPECT_EQ(notes_, std::vector<std::string>{VXHistoryCurrentLevelDidChangeNotification});
}

// A registration whose save fails adds no record but still takes the hold. The next loop pass has
// to bring the hold count back to 0, or B would be folded away.
TEST_F(HistoryTest, AFailedSaveRecordsNothingAndTheHoldIsReleasedOnTheNextPass) {
    delegate_->failSave = true;
    manager_->registerHistoryWithActionName("A");
    EXPECT_TRUE(manager_->isHistoryClear());
    EXPECT_EQ(manager_->currentLevelOfHistory(), 0u);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(manager_->disableHistoryRegistrationLevel(), 0);
    delegate_->failSave = false;
    step("B", "s1");
    EXPECT_EQ(names(), std::vector<std::string>{"B"});
    // Levels beyond the records, or the current one, change nothing.
    notes_.clear();
    // One record exists and the level is 1: 5 lies beyond the records and 1 is already current, so
    // neither call posts.
    manager_->setCurrentLevelOfHistory(5);
    manager_->setCurrentLevelOfHistory(1);
    EXPECT_TRUE(notes_.empty());
}

// The records before the preview are A, B and the force save, at level 1. Preview cuts the visible
// list behind A as an ordinary step would, but the cut records keep their files, since cancelling
// has to bring them back.
TEST_F(HistoryTest, CancellingTemporaryModeRestoresTheSetAsideRecordsWithTheirSnapshots) {
    step("A", "s1");
    step("B", "s2");
    manager_->undo();
    ns::RunLoop::main().runUntilIdle();
    const auto setAside = manager_->historyDictsArray();
    manager_->startTemporaryHistoryMode();
    step("Preview", "p");
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "Preview"}));
    manager_->cancelTemporaryHistory();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(manager_->temporaryHistoryMode());
    EXPECT_EQ(manager_->historyDictsArray(), setAside);
    EXPECT_EQ(manager_->currentLevelOfHistory(), 1u);
    for (const auto& r : setAside) EXPECT_TRUE(fs::exists(delegate_->file(*manager_, r.at("uuid").stringValue())));
}

TEST_F(HistoryTest, TheLastLevelNoticeOfACancelledPreviewTellsWhatCanBeRedone) {
    std::vector<bool> redoable;
    // Reads canRedo inside the notice, because an observer that updates its controls there sees
    // that value and not a later one.
    auto observation = ns::NotificationCenter::defaultCenter().addObserver(
        VXHistoryCurrentLevelDidChangeNotification, manager_.get(),
        [&](const ns::Notification&) { redoable.push_back(manager_->canRedo()); });
    step("A", "s1");
    // A preview at the top of the history leaves nothing to redo; one after an undo leaves the
    // step undone before it.
    for (const bool afterUndo : {false, true}) {
        SCOPED_TRACE(afterUndo);
        if (afterUndo) {
            step("B", "s2");
            manager_->undo();
            ns::RunLoop::main().runUntilIdle();
        }
        manager_->startTemporaryHistoryMode();
        step("Screen", "p1");
        step("Multiply", "p2");
        redoable.clear();
        manager_->cancelTemporaryHistory();
        ns::RunLoop::main().runUntilIdle();
        ASSERT_FALSE(redoable.empty());
        // Cancelling may post several notices while it rolls back; the last one has to agree with
        // the final state.
        EXPECT_EQ(redoable.back(), afterUndo);
        EXPECT_EQ(manager_->canRedo(), afterUndo);
    }
}

TEST_F(HistoryTest, TheHistoryFolderLivesUnderTheContainerAndGoesWithTheManager) {
    step("A", "s1");
    const fs::path folder = manager_->historyPath();
    EXPECT_EQ(folder.parent_path(), folders_.dataHome() / "CorvaneHDR2018" / "History");
    EXPECT_EQ(folder.filename(), manager_->identificator());
    EXPECT_EQ(fs::path(manager_->oneStepHistoryPath()).filename(), manager_->identificator() + "_one_step");
    observations_.clear();
    manager_.reset();
    EXPECT_FALSE(fs::exists(folder));
}

TEST(HistoryNames, TemplatesKeepTheNamesTheyCarry) {
    // The %@ matches a name in the second string, "Layer 1" here and "Dusk" in the two-part form,
    // and that name is put back unchanged.
    EXPECT_EQ(VXHistoryManager::localizeSubstring("%@: Blend", "Layer 1: Blend"), "Layer 1: Blend");
    EXPECT_EQ(VXHistoryManager::localizeTwoPartFormat("Preset %@: Activated", "Preset Dusk: Activated"),
              "Preset Dusk: Activated");
    EXPECT_EQ(VXHistoryManager::localizeString("Tone: Exposure: Amount", ": "), "Tone: Exposure: Amount");
    EXPECT_EQ(VXHistoryManager::localizeString("plain", ": "), "plain");
}

}  // namespace

namespace {

// A process id that has ended: a child that exited and was reaped.
int endedProcess() {
    const pid_t child = fork();
    // _exit skips the exit handlers and stdio buffers inherited from the test process, which exit
    // would run and flush a second time.
    if (child == 0) _exit(0);
    int status = 0;
    // Until it is reaped, an ended child still holds its process id and would look alive to a
    // check by signal.
    waitpid(child, &status, 0);
    return int(child);
}

// Builds what a run leaves on disk. The stream is a temporary, so the owner file is closed when
// this returns.
void ownedHistory(const fs::path& root, const std::string& identificator, int pid) {
    fs::create_directories(root / identificator / "resources");
    fs::create_directories(root / (identificator + "_one_step"));
    std::ofstream(root / (identificator + ".owner")) << pid;
}

}  // namespace

TEST(HistoryOwners, ARunTakesItsHistoryAwayAndALaunchThoseOfEndedRuns) {
    vxtest::ScopedUserFolders folders;
    auto mine = VXHistoryManager::create();
    const fs::path own = mine->historyPath(), root = own.parent_path();
    EXPECT_TRUE(fs::exists(own.string() + ".owner")) << "the folder has its owner";
    const std::string ended = "0D5E4B1C-0000-4000-8000-000000000001", editor = "0D5E4B1C-0000-4000-8000-000000000002";
    ownedHistory(root, ended, endedProcess());
    ownedHistory(root, editor, 4242);  // another editor, still running
    fs::create_directories(root / "not-a-history");

    // The predicate answers false for this process too, so its own history has to be spared by a
    // separate check.
    VXHistoryManager::removeHistoriesOfEndedProcesses([](int pid) { return pid == 4242; });
    EXPECT_FALSE(fs::exists(root / ended));
    EXPECT_FALSE(fs::exists(root / (ended + "_one_step")));
    EXPECT_FALSE(fs::exists(root / (ended + ".owner")));
    EXPECT_TRUE(fs::exists(root / editor)) << "a running editor's history stays";
    EXPECT_TRUE(fs::exists(own)) << "this run's own stays while it runs";
    // It has no owner file, so nothing ties it to an ended process and it is left alone.
    EXPECT_TRUE(fs::exists(root / "not-a-history"));

    // This run ends: its history goes, though its manager was never destroyed.
    VXHistoryManager::removeHistoriesOfThisProcess();
    EXPECT_FALSE(fs::exists(own));
    EXPECT_FALSE(fs::exists(own.string() + ".owner"));
    EXPECT_TRUE(fs::exists(root / editor));
    fs::remove_all(root / editor);
    fs::remove_all(root / (editor + "_one_step"));
    fs::remove(root / (editor + ".owner"));
    fs::remove(root / "not-a-history");
    VXHistoryManager::removeHistoriesOfThisProcess();
    EXPECT_FALSE(fs::exists(root)) << "no empty History folder is left";
}
