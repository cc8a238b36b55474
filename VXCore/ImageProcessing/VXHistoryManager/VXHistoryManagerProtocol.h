#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Value.h"

class VXHistoryManager;

// "Not found" of levels.
inline constexpr uint64_t VXNotFound = 9223372036854775807ULL;

extern const char* const VXHistoryManagerRegisterNewStateNotification;
extern const char* const VXHistoryCurrentLevelDidChangeNotification;
extern const char* const VXHistoryLastSavedLevelDidChangeNotification;
// The action name of a record kept only so that its level can be restored.
extern const char* const kVXHistoryForceSaveActionName;  // "--FORCE SAVE--"

// Writes, reads and deletes the snapshots of one history; the manager never looks inside them.
// Handlers are called before the call returns.
class VXHistoryManagerDelegate {
public:
    using SaveHandler = std::function<void(const std::optional<ns::Dictionary>& savedState)>;
    using RestoreHandler = std::function<void(bool success)>;

    virtual ~VXHistoryManagerDelegate() = default;
    // Writes the current state as the snapshot of the uuid; the handler, when given, gets the
    // saved state ("CropDescription" and "Hash" when there are some) or nothing on failure.
    virtual void historyManagerSaveStateForHistoryWithUUID(VXHistoryManager& manager, const std::string& uuid,
                                                           const SaveHandler& handler) = 0;
    // Reads and applies the snapshot (an empty uuid: the level has none).
    virtual void historyManagerRestoreStateForUUID(VXHistoryManager& manager, const std::string& uuid,
                                                   const RestoreHandler& handler) = 0;
    // Deletes the snapshot and the resources no other record refers to.
    virtual void historyManagerRemoveStateForUUID(VXHistoryManager& manager, const std::string& uuid) = 0;
    // Names of the resource files the snapshot refers to; nothing when not known.
    virtual std::optional<std::vector<std::string>> historyManagerAllTexturesFromStateUUID(VXHistoryManager&,
                                                                                           const std::string&) {
        return std::nullopt;
    }
};

// The undo history of one editing context; main thread only.
class VXHistoryManagerProtocol {
public:
    static constexpr const char* protocolName = "VXHistoryManagerProtocol";
    virtual ~VXHistoryManagerProtocol() = default;

    // Registration (before the change is made).
    virtual void registerHistoryWithActionName(const std::string& name) = 0;
    virtual void registerHistoryWithActionName(const std::string& name, const ns::Value& additionalInfo) = 0;
    virtual void registerHistoryWithActionNameNeedProgress(const std::string& name, bool needProgress) = 0;
    virtual void registerHistoryWithActionName(const std::string& name, const std::optional<ns::Value>& additionalInfo,
                                               bool needProgress) = 0;
    virtual bool disableHistoryRegistration() const = 0;
    // True adds one hold, false releases one.
    virtual void setDisableHistoryRegistration(bool disable) = 0;
    virtual bool applyingHistoryLevel() const = 0;

    // Navigation.
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    virtual uint64_t currentLevelOfHistory() const = 0;
    virtual void setCurrentLevelOfHistory(uint64_t level) = 0;
    virtual uint64_t levelsOfHistory() const = 0;
    virtual bool isHistoryClear() const = 0;

    // Names.
    virtual std::optional<std::string> undoActionName() const = 0;
    virtual std::optional<std::string> redoActionName() const = 0;
    virtual std::optional<std::string> actionNameOfLevel(uint64_t level) const = 0;
    virtual std::optional<ns::Value> additionalInfoOfLevel(uint64_t level) const = 0;
    virtual const std::string& firstHistoryStepName() const = 0;
    virtual void setFirstHistoryStepName(const std::string& name) = 0;

    // Snapshots.
    virtual void saveCurrentSatateIfNeaded() = 0;
    virtual void resaveCurrentState() = 0;
    virtual void removeRedoSteps() = 0;
    virtual void removeLastStatesWithSameLogic() = 0;
    virtual std::vector<std::string> subtractedUUIDs(const std::string& uuid) const = 0;
    virtual std::vector<ns::Dictionary> historyDictsArray() const = 0;
    virtual void applyHistoryWithNewHistoryDictsArray(const std::vector<ns::Dictionary>& records) = 0;

    // Temporary mode.
    virtual void startTemporaryHistoryMode() = 0;
    virtual void applyTemporaryHistory() = 0;
    virtual void applyTemporaryAndRemoveSameLogicSteps(bool fold) = 0;
    virtual void cancelTemporaryHistory() = 0;
    virtual bool temporaryHistoryMode() const = 0;
    virtual void setTemporaryHistoryMode(bool on) = 0;

    // Settings and flags.
    virtual std::shared_ptr<VXHistoryManagerDelegate> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<VXHistoryManagerDelegate>& delegate) = 0;
    virtual uint64_t maxLevelsOfHistory() const = 0;
    virtual void setMaxLevelsOfHistory(uint64_t max) = 0;
    virtual bool showProgressByDefault() const = 0;
    virtual void setShowProgressByDefault(bool show) = 0;
    virtual bool userInteractionsEnabled() const = 0;
    virtual void setUserInteractionsEnabled(bool enabled) = 0;
    virtual bool edited() const = 0;
    virtual uint64_t lastSavedLevel() const = 0;
    virtual void setLastSavedLevel(uint64_t level) = 0;
    virtual uint64_t levelOfHistoryNeededToApply() const = 0;
    virtual void setLevelOfHistoryNeededToApply(uint64_t level) = 0;
    virtual const std::string& identificator() const = 0;

    // Folders.
    virtual bool clearHistory() = 0;
    virtual std::string historyPath() const = 0;
    virtual std::string resourcesPath() const = 0;
    virtual std::string oneStepHistoryPath() const = 0;

    // Storage: the texture cache, the one-step folder and the history as a document keeps it.
    virtual void unload() = 0;
    virtual void applyHistoryDict(const ns::Dictionary& info, bool restoreHistory) = 0;
    virtual void addHistoryStepsFromInfoDict(const ns::Dictionary& info) = 0;
    virtual ns::Dictionary historyDictWithResourcesData(bool resources, bool fullHistory) = 0;
    virtual ns::Dictionary historyDictWithResourcesData(bool resources) = 0;
    virtual void restoreHistory() = 0;
    virtual void makeOneStepHistoryFolderIfNeaded() = 0;
    virtual std::optional<std::string> cachedInitialTexturePath() const = 0;
    virtual std::optional<std::string> cachedPathForTextureWithPath(const std::string& path) = 0;
    virtual std::optional<std::string> updateCacheTextureWithPath(const std::string& path) = 0;
    virtual void saveBookmarkForPath(const std::string& path) = 0;
    virtual void deleteTextureWithName(const std::string& name) = 0;
    virtual bool migrateToCompressedTextures() = 0;
    // Whether the history keeps copies of the pictures (outside files, a layer's picture, the
    // middle bracket) for undo, saves and reopening. Without them every step still has its state
    // and the pictures are read from where they are; a host's automatic run, whose one result is
    // the rendered picture it hands back, does without them.
    virtual bool keepsPictureCopies() const { return true; }
    virtual void setKeepsPictureCopies(bool) {}
    using SizeHandler = std::function<void(double bytes)>;
    virtual void historySizeInBytesAllSteps(bool all, const SizeHandler& handler) = 0;
    virtual void historySizeInBytesAllSteps(bool all, bool withOriginalResources, const SizeHandler& handler) = 0;
};
