#pragma once

#include <functional>

#include <map>
#include <memory>

#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "Platform/VXClasses/VXObject.h"

// The undo history: step records with their snapshots (written by the delegate), the current
// level, the folding of the registrations of one run-loop pass into one step, a temporary mode
// for previews, and the names shown for undo and redo. Level k is the state after the k-th
// action; record i holds the snapshot of level i and the name of the action leading on from it.
// Main thread only.
class VXHistoryManager : public VXHistoryManagerProtocol,
                         public VXObject,
                         public std::enable_shared_from_this<VXHistoryManager> {
public:
    static std::shared_ptr<VXHistoryManager> create();
    VXHistoryManager();
    // Deletes the history folder.
    ~VXHistoryManager() override;
    VXHistoryManager(const VXHistoryManager&) = delete;
    VXHistoryManager& operator=(const VXHistoryManager&) = delete;

    void registerHistoryWithActionName(const std::string& name) override;
    void registerHistoryWithActionName(const std::string& name, const ns::Value& additionalInfo) override;
    void registerHistoryWithActionNameNeedProgress(const std::string& name, bool needProgress) override;
    void registerHistoryWithActionName(const std::string& name, const std::optional<ns::Value>& additionalInfo,
                                       bool needProgress) override;
    bool disableHistoryRegistration() const override;
    void setDisableHistoryRegistration(bool disable) override;
    int64_t disableHistoryRegistrationLevel() const;
    bool applyingHistoryLevel() const override { return applyingHistoryLevel_; }
    // Releases the hold a registration took; run by the run loop's next default-mode pass.
    void finishRegisterHistoryWithActionName(const std::string& name);

    void undo() override;
    void redo() override;
    bool canUndo() const override;
    bool canRedo() const override;
    uint64_t currentLevelOfHistory() const override { return currentLevelOfHistory_; }
    void setCurrentLevelOfHistory(uint64_t level) override;
    uint64_t levelsOfHistory() const override;
    bool isHistoryClear() const override { return historyDicts_.empty(); }
    uint64_t levelCount() const { return historyDicts_.size(); }

    std::optional<std::string> undoActionName() const override;
    std::optional<std::string> redoActionName() const override;
    std::optional<std::string> actionNameOfLevel(uint64_t level) const override;
    std::optional<std::string> unlocalizedActionNameOfLevel(uint64_t level) const;
    std::optional<ns::Value> additionalInfoOfLevel(uint64_t level) const override;
    const std::string& firstHistoryStepName() const override { return firstHistoryStepName_; }
    void setFirstHistoryStepName(const std::string& name) override { firstHistoryStepName_ = name; }

    void saveCurrentSatateIfNeaded() override;
    void resaveCurrentState() override;
    void removeRedoSteps() override;
    void removeLastStatesWithSameLogic() override;
    std::vector<std::string> subtractedUUIDs(const std::string& uuid) const override;
    std::vector<ns::Dictionary> historyDictsArray() const override { return historyDicts_; }
    void applyHistoryWithNewHistoryDictsArray(const std::vector<ns::Dictionary>& records) override;
    void removeStateWithDictionary(const ns::Dictionary& record);
    bool canRemoveTemporarySavedDictState(const ns::Dictionary& record) const;
    std::optional<ns::Dictionary> actionDictionaryWithUUID(const std::string& uuid) const;
    void postCurrentLevelDidChangeNotification();

    void startTemporaryHistoryMode() override;
    void applyTemporaryHistory() override;
    void applyTemporaryAndRemoveSameLogicSteps(bool fold) override;
    void cancelTemporaryHistory() override;
    bool temporaryHistoryMode() const override { return temporaryHistoryMode_; }
    void setTemporaryHistoryMode(bool on) override { temporaryHistoryMode_ = on; }
    uint64_t temporaryHistoryLevel() const { return temporaryHistoryLevel_; }

    std::shared_ptr<VXHistoryManagerDelegate> delegate() const override { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<VXHistoryManagerDelegate>& delegate) override { delegate_ = delegate; }
    uint64_t maxLevelsOfHistory() const override { return maxLevelsOfHistory_; }
    void setMaxLevelsOfHistory(uint64_t max) override { maxLevelsOfHistory_ = max; }
    bool showProgressByDefault() const override { return showProgressByDefault_; }
    void setShowProgressByDefault(bool show) override { showProgressByDefault_ = show; }
    bool userInteractionsEnabled() const override { return userInteractionsEnabled_; }
    void setUserInteractionsEnabled(bool enabled) override { userInteractionsEnabled_ = enabled; }
    bool edited() const override;
    void setEdited(bool edited) { edited_ = edited; }
    void setAutoClearOldStatesDataDisabled(bool disabled) { autoClearOldStatesDataDisabled_ = disabled; }
    bool autoClearOldStatesDataDisabled() const { return autoClearOldStatesDataDisabled_; }
    uint64_t lastSavedLevel() const override { return lastSavedLevel_; }
    void setLastSavedLevel(uint64_t level) override;
    uint64_t levelOfHistoryNeededToApply() const override { return levelOfHistoryNeededToApply_; }
    void setLevelOfHistoryNeededToApply(uint64_t level) override { levelOfHistoryNeededToApply_ = level; }
    const std::string& identificator() const override;

    bool clearHistory() override;
    // "<container>/History/<identificator>", made when missing.
    std::string historyPath() const override;
    std::string resourcesPath() const override;
    // Beside the history folder: "<identificator>_one_step" (not made here).
    std::string oneStepHistoryPath() const override;
    void resetOneStepHistoryFolder();
    // Removes every history ("<container>/History").
    static bool clearAllHistories();
    // Each history folder has its owner beside it, "<identificator>.owner" holding the process id
    // that made it. These remove the histories (folder, one-step folder, owner file) of the
    // processes `isRunning` says have ended, and those of this process, as a run ends: a plug-in
    // run keeps no history once its result is handed back, and never touches a running
    // editor's.
    static void removeHistoriesOfEndedProcesses(const std::function<bool(int pid)>& isRunning);
    static void removeHistoriesOfThisProcess();

    // Storage.
    // A new manager loaded from a document's history dictionary, not restored.
    static std::shared_ptr<VXHistoryManager> initHistoryInfoDict(const ns::Dictionary& info);
    void unload() override;
    void applyHistoryDict(const ns::Dictionary& info, bool restoreHistory) override;
    void addHistoryStepsFromInfoDict(const ns::Dictionary& info) override;
    ns::Dictionary historyDictWithResourcesData(bool resources, bool fullHistory) override;
    ns::Dictionary historyDictWithResourcesData(bool resources) override { return historyDictWithResourcesData(resources, true); }
    void restoreHistory() override;
    void updateLastStepNameTo(const std::string& name);
    void makeOneStepHistoryFolderIfNeaded() override;
    std::optional<std::string> cachedInitialTexturePath() const override;
    std::optional<std::string> cachedPathForTextureWithPath(const std::string& path) override;
    std::optional<std::string> updateCacheTextureWithPath(const std::string& path) override;
    std::optional<std::string> originalResolvedPathForTextureWithPath(const std::string& path) const;
    void saveBookmarkForPath(const std::string& path) override;
    void deleteTextureWithName(const std::string& name) override;
    bool migrateToCompressedTextures() override;
    bool keepsPictureCopies() const override { return keepsPictureCopies_; }
    void setKeepsPictureCopies(bool keeps) override { keepsPictureCopies_ = keeps; }
    // Puts each new name in place of its old name in every snapshot of the history.
    void replaceHistoryTextureNames(const std::map<std::string, std::string>& names);
    void historySizeInBytesAllSteps(bool all, const SizeHandler& handler) override {
        historySizeInBytesAllSteps(all, true, handler);
    }
    void historySizeInBytesAllSteps(bool all, bool withOriginalResources, const SizeHandler& handler) override;
    const ns::Dictionary& cachedTexturesDict() const { return cachedTexturesDict_; }
    const ns::Dictionary& cachedTexturesAccessoryBookmarks() const { return cachedTexturesAccessoryBookmarks_; }
    // The bookmark of a file outside the bundle: its absolute path; nothing for none.
    static std::optional<ns::Data> bookmarkForPath(const std::string& path);
    static std::optional<std::string> resolveBookmark(const ns::Data* bookmark);
    // The name of a snapshot: a UUID text.
    static bool isStateName(const std::string& uuid);

    static std::string localizeString(const std::string& s, const std::string& delimiter);
    static std::string localizeSubstring(const std::string& templ, const std::string& s);
    static std::string localizeTwoPartFormat(const std::string& templ, const std::string& s);

private:
    void writeStatesAndResources(const ns::Dictionary& info);
    double originalResourcesSize(const std::string& folder) const;
    void recordStep(const std::string& name, const std::optional<ns::Value>& info, bool needProgress,
                    const std::string& uuid, const ns::Value* hash, const ns::Value* cropInfo);
    std::string historyFolder() const;

    bool applyingHistoryLevel_ = false;
    // Shared with the run-loop blocks that release it, which may outlive the manager.
    std::shared_ptr<int64_t> hold_ = std::make_shared<int64_t>(0);
    bool userInteractionsEnabled_ = true;
    bool showProgressByDefault_ = false;
    bool temporaryHistoryMode_ = false;
    bool edited_ = false;
    bool autoClearOldStatesDataDisabled_ = false;
    bool keepsPictureCopies_ = true;
    std::weak_ptr<VXHistoryManagerDelegate> delegate_;
    mutable std::string identificator_;
    uint64_t maxLevelsOfHistory_ = 9223372036854775807ULL;
    uint64_t currentLevelOfHistory_ = 0;
    uint64_t lastSavedLevel_ = 0;
    std::string firstHistoryStepName_ = "Original";
    uint64_t levelOfHistoryNeededToApply_ = VXNotFound;
    std::optional<std::map<std::string, double>> cashedHistorySizes_;
    ns::Dictionary cachedTexturesDict_;
    ns::Dictionary cachedTexturesAccessoryBookmarks_;
    std::vector<ns::Dictionary> historyDicts_;
    std::optional<std::vector<ns::Dictionary>> savedDictsForTemporaryHistoryMode_;
    uint64_t temporaryHistoryLevel_ = 0;
    // Expires with the manager: delegate handlers check it before they touch it.
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
};
