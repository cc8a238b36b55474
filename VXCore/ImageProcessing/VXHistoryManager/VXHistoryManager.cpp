#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"

#include <algorithm>

#include <unistd.h>

#include "Platform/Foundation/Digest.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Thread.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXAssistant.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSLogger.h"

const char* const VXHistoryManagerRegisterNewStateNotification = "VXHistoryManagerRegisterNewStateNotification";
const char* const VXHistoryCurrentLevelDidChangeNotification = "VXHistoryCurrentLevelDidChangeNotification";
const char* const VXHistoryLastSavedLevelDidChangeNotification = "VXHistoryLastSavedLevelDidChangeNotification";
const char* const kVXHistoryForceSaveActionName = "--FORCE SAVE--";

namespace {

std::string textOf(const ns::Dictionary& r, const char* key) {
    const ns::Value* v = ns::find(r, key);
    return v ? v->stringValue() : std::string();
}

bool isForceSave(const ns::Dictionary& r) { return textOf(r, "actionName") == kVXHistoryForceSaveActionName; }


std::vector<std::string> split(const std::string& s, const std::string& d) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    for (std::size_t k; (k = s.find(d, pos)) != std::string::npos; pos = k + d.size()) parts.push_back(s.substr(pos, k - pos));
    parts.push_back(s.substr(pos));
    return parts;
}

std::string describe(const ns::Value& v) {
    if (const std::string* s = v.asString()) return *s;
    if (const int64_t* i = v.asInteger()) return std::to_string(*i);
    if (const double* d = v.asReal()) return ns::formatDouble(*d);
    if (const bool* b = v.asBool()) return *b ? "1" : "0";
    return {};
}

}  // namespace

std::shared_ptr<VXHistoryManager> VXHistoryManager::create() { return std::make_shared<VXHistoryManager>(); }

VXHistoryManager::VXHistoryManager() = default;

VXHistoryManager::~VXHistoryManager() {
    if (identificator_.empty()) return;
    auto& fm = ns::FileManager::defaultManager();
    fm.removeItemAtPath(historyFolder());
    fm.removeItemAtPath(historyFolder() + ".owner");
}

// ---- registration

void VXHistoryManager::registerHistoryWithActionName(const std::string& name) {
    registerHistoryWithActionName(name, std::nullopt, showProgressByDefault_);
}

void VXHistoryManager::registerHistoryWithActionName(const std::string& name, const ns::Value& info) {
    registerHistoryWithActionName(name, std::optional<ns::Value>(info), showProgressByDefault_);
}

void VXHistoryManager::registerHistoryWithActionNameNeedProgress(const std::string& name, bool needProgress) {
    registerHistoryWithActionName(name, std::nullopt, needProgress);
}

void VXHistoryManager::registerHistoryWithActionName(const std::string& name, const std::optional<ns::Value>& info,
                                                     bool needProgress) {
    if (!ns::isMainThread()) VXSLOG("Warning: should be only main thread!");
    if (applyingHistoryLevel_) return;
    const bool forceSave = name == kVXHistoryForceSaveActionName;
    if (*hold_ > 0 && !forceSave) {
        // Folded into the step this pass registered first.
        if (info && !historyDicts_.empty() && textOf(historyDicts_.back(), "actionName") == name)
            historyDicts_.back()["additionalInfo"] = *info;
        return;
    }
    edited_ = true;
    cashedHistorySizes_.reset();
    // A forced save keeps the state the user already has and is no step: holding the pass for it
    // would fold the next real step (a choice made right after an undo, or after a preview is
    // folded back) into nothing.
    if (!forceSave) ++*hold_;

    if (!historyDicts_.empty() && historyDicts_.size() == currentLevelOfHistory_ + 1 && isForceSave(historyDicts_.back())) {
        // The top's snapshot exists already: the step takes it over (its file stays).
        const ns::Dictionary last = historyDicts_.back();
        historyDicts_.pop_back();
        recordStep(name, info, needProgress, textOf(last, "uuid"), ns::find(last, "hash"), ns::find(last, "cropInfo"));
    } else if (auto d = delegate()) {
        const std::string uuid = VXStringAdditions::stringWithUUID();
        // The handler is due before the delegate returns; one kept and called later still finds
        // what it needs, and nothing once the manager is gone.
        d->historyManagerSaveStateForHistoryWithUUID(
            *this, uuid, [this, life = std::weak_ptr<char>(life_), name, info, needProgress, uuid](
                             const std::optional<ns::Dictionary>& saved) {
                if (!saved || !life.lock()) return;
                recordStep(name, info, needProgress, uuid, ns::find(*saved, "Hash"), ns::find(*saved, "CropDescription"));
            });
    }

    if (!forceSave) ns::RunLoop::current().perform([hold = hold_] { --*hold; }, 0.0, {ns::DefaultRunLoopMode}, this);
}

void VXHistoryManager::recordStep(const std::string& name, const std::optional<ns::Value>& info, bool needProgress,
                                  const std::string& uuid, const ns::Value* hash, const ns::Value* cropInfo) {
    ns::Dictionary record{{"uuid", uuid}};
    if (hash) record["hash"] = *hash;
    if (cropInfo) record["cropInfo"] = *cropInfo;
    if (info) record["additionalInfo"] = *info;
    record["actionName"] = name;
    if (needProgress) record["needProgress"] = true;

    const uint64_t level = std::min<uint64_t>(currentLevelOfHistory_, historyDicts_.size());
    historyDicts_.insert(historyDicts_.begin() + std::ptrdiff_t(level), record);
    while (historyDicts_.size() - 1 >= level + 1) removeStateWithDictionary(ns::Dictionary(historyDicts_.back()));
    while (maxLevelsOfHistory_ != 0 && historyDicts_.size() > maxLevelsOfHistory_)
        removeStateWithDictionary(ns::Dictionary(historyDicts_.front()));
    currentLevelOfHistory_ = historyDicts_.size();
    resetOneStepHistoryFolder();
    if (temporaryHistoryMode_ && currentLevelOfHistory_ <= temporaryHistoryLevel_)
        temporaryHistoryLevel_ = currentLevelOfHistory_ - 1;
    if (name != kVXHistoryForceSaveActionName) {
        ns::NotificationCenter::defaultCenter().post(VXHistoryManagerRegisterNewStateNotification, this);
        ns::NotificationCenter::defaultCenter().post(VXHistoryCurrentLevelDidChangeNotification, this);
    }
}

void VXHistoryManager::finishRegisterHistoryWithActionName(const std::string&) { --*hold_; }

bool VXHistoryManager::disableHistoryRegistration() const { return *hold_ > 0; }
int64_t VXHistoryManager::disableHistoryRegistrationLevel() const { return *hold_; }

void VXHistoryManager::setDisableHistoryRegistration(bool disable) {
    if (disable)
        ++*hold_;
    else
        --*hold_;
}

// ---- snapshots

void VXHistoryManager::saveCurrentSatateIfNeaded() {
    if (historyDicts_.size() != currentLevelOfHistory_) return;
    if (!historyDicts_.empty() && isForceSave(historyDicts_.back())) return;
    const uint64_t level = currentLevelOfHistory_;
    registerHistoryWithActionName(kVXHistoryForceSaveActionName, std::nullopt, showProgressByDefault_);
    currentLevelOfHistory_ = level;
}

void VXHistoryManager::resaveCurrentState() {
    auto d = delegate();
    if (historyDicts_.size() == currentLevelOfHistory_ + 1) {
        if (d) d->historyManagerSaveStateForHistoryWithUUID(*this, textOf(historyDicts_.back(), "uuid"), {});
    } else if (historyDicts_.size() <= currentLevelOfHistory_) {
        saveCurrentSatateIfNeaded();
    } else if (d) {
        d->historyManagerSaveStateForHistoryWithUUID(*this, textOf(historyDicts_[currentLevelOfHistory_], "uuid"), {});
    }
}

void VXHistoryManager::removeStateWithDictionary(const ns::Dictionary& record) {
    cashedHistorySizes_.reset();
    if (auto d = delegate(); d && !autoClearOldStatesDataDisabled_ && canRemoveTemporarySavedDictState(record))
        d->historyManagerRemoveStateForUUID(*this, textOf(record, "uuid"));
    historyDicts_.erase(std::remove(historyDicts_.begin(), historyDicts_.end(), record), historyDicts_.end());
}

bool VXHistoryManager::canRemoveTemporarySavedDictState(const ns::Dictionary& record) const {
    const bool inList = std::find(historyDicts_.begin(), historyDicts_.end(), record) != historyDicts_.end();
    const bool setAside = savedDictsForTemporaryHistoryMode_ &&
                          std::find(savedDictsForTemporaryHistoryMode_->begin(), savedDictsForTemporaryHistoryMode_->end(),
                                    record) != savedDictsForTemporaryHistoryMode_->end();
    if (temporaryHistoryMode_) return setAside ? false : inList;
    if (inList) return true;
    if (!setAside) return false;
    const std::string uuid = textOf(record, "uuid"), name = textOf(record, "actionName");
    return std::none_of(historyDicts_.begin(), historyDicts_.end(), [&](const ns::Dictionary& r) {
        return textOf(r, "uuid") == uuid && textOf(r, "actionName") != name;
    });
}

void VXHistoryManager::removeRedoSteps() {
    while (!historyDicts_.empty() && historyDicts_.size() - 1 >= currentLevelOfHistory_ + 1)
        removeStateWithDictionary(ns::Dictionary(historyDicts_.back()));
}

void VXHistoryManager::removeLastStatesWithSameLogic() {
    if (currentLevelOfHistory_ < historyDicts_.size() && isForceSave(historyDicts_.back()))
        removeStateWithDictionary(ns::Dictionary(historyDicts_.back()));
    saveCurrentSatateIfNeaded();
    while (historyDicts_.size() >= 2) {
        const uint64_t count = historyDicts_.size();
        if (actionNameOfLevel(count - 1) != actionNameOfLevel(count - 2)) break;
        const uint64_t index = count - 1 == currentLevelOfHistory_ ? count - 2 : count - 1;
        if (temporaryHistoryMode_ && index <= temporaryHistoryLevel_) break;
        removeStateWithDictionary(ns::Dictionary(historyDicts_[index]));
        if (currentLevelOfHistory_ > historyDicts_.size() - 1) --currentLevelOfHistory_;
    }
}

std::vector<std::string> VXHistoryManager::subtractedUUIDs(const std::string& uuid) const {
    std::vector<std::string> out;
    for (const auto& r : historyDicts_)
        if (textOf(r, "uuid") != uuid) out.push_back(textOf(r, "uuid"));
    if (savedDictsForTemporaryHistoryMode_)
        for (const auto& r : *savedDictsForTemporaryHistoryMode_)
            if (textOf(r, "uuid") != uuid) out.push_back(textOf(r, "uuid"));
    return out;
}

void VXHistoryManager::applyHistoryWithNewHistoryDictsArray(const std::vector<ns::Dictionary>& records) {
    std::vector<ns::Dictionary> copy = records;
    if (!copy.empty()) copy.back()["actionName"] = kVXHistoryForceSaveActionName;
    historyDicts_ = std::move(copy);
    currentLevelOfHistory_ = VXNotFound;
}

std::optional<ns::Dictionary> VXHistoryManager::actionDictionaryWithUUID(const std::string& uuid) const {
    for (const auto& r : historyDicts_)
        if (textOf(r, "uuid") == uuid) return r;
    if (savedDictsForTemporaryHistoryMode_)
        for (const auto& r : *savedDictsForTemporaryHistoryMode_)
            if (textOf(r, "uuid") == uuid) return r;
    return std::nullopt;
}

// ---- navigation

void VXHistoryManager::setCurrentLevelOfHistory(uint64_t level) {
    auto d = delegate();
    if (level == currentLevelOfHistory_ || level > historyDicts_.size() || applyingHistoryLevel_ || !d) return;
    edited_ = true;
    resetOneStepHistoryFolder();
    std::optional<ns::Dictionary> record;
    if (historyDicts_.size() > level) record = historyDicts_[level];
    saveCurrentSatateIfNeaded();
    applyingHistoryLevel_ = true;
    auto answered = std::make_shared<bool>(false);
    d->historyManagerRestoreStateForUUID(
        *this, record ? textOf(*record, "uuid") : std::string(),
        [this, life = std::weak_ptr<char>(life_), answered, level](bool success) {
            if (*answered || !life.lock()) return;
            *answered = true;
            applyingHistoryLevel_ = false;
            if (success)
                currentLevelOfHistory_ = level;
            else
                VXSLOG("Can't apply level of history %ld", long(level));
        });
    if (!*answered) {
        *answered = true;  // a late answer changes nothing
        // A delegate that never answers must not leave every later registration ignored.
        applyingHistoryLevel_ = false;
        VXSLOG("Can't apply level of history %ld", long(level));
    }
    postCurrentLevelDidChangeNotification();
}

void VXHistoryManager::postCurrentLevelDidChangeNotification() {
    ns::NotificationCenter::defaultCenter().post(VXHistoryCurrentLevelDidChangeNotification, this);
}

void VXHistoryManager::undo() {
    if (canUndo()) setCurrentLevelOfHistory(currentLevelOfHistory_ - 1);
}

void VXHistoryManager::redo() {
    if (canRedo()) setCurrentLevelOfHistory(currentLevelOfHistory_ + 1);
}

bool VXHistoryManager::canUndo() const { return userInteractionsEnabled_ && currentLevelOfHistory_ != 0; }

bool VXHistoryManager::canRedo() const {
    return userInteractionsEnabled_ && currentLevelOfHistory_ + 1 < historyDicts_.size();
}

uint64_t VXHistoryManager::levelsOfHistory() const {
    if (!userInteractionsEnabled_) return 1;
    return currentLevelOfHistory_ >= historyDicts_.size() ? currentLevelOfHistory_ + 1 : historyDicts_.size();
}

bool VXHistoryManager::edited() const {
    if (historyDicts_.empty() || levelOfHistoryNeededToApply_ != VXNotFound) return false;
    return edited_;
}

void VXHistoryManager::setLastSavedLevel(uint64_t level) {
    if (level == lastSavedLevel_) return;
    lastSavedLevel_ = level;
    ns::NotificationCenter::defaultCenter().post(VXHistoryLastSavedLevelDidChangeNotification, this);
}

// ---- temporary mode

void VXHistoryManager::startTemporaryHistoryMode() {
    if (temporaryHistoryMode_) cancelTemporaryHistory();
    if (historyDicts_.size() > currentLevelOfHistory_)
        savedDictsForTemporaryHistoryMode_ =
            std::vector<ns::Dictionary>(historyDicts_.begin() + std::ptrdiff_t(currentLevelOfHistory_), historyDicts_.end());
    temporaryHistoryMode_ = true;
    temporaryHistoryLevel_ = currentLevelOfHistory_;
}

void VXHistoryManager::applyTemporaryHistory() {
    temporaryHistoryMode_ = false;
    if (savedDictsForTemporaryHistoryMode_) {
        const auto saved = *savedDictsForTemporaryHistoryMode_;
        for (const auto& r : saved) removeStateWithDictionary(r);
    }
    savedDictsForTemporaryHistoryMode_.reset();
}

void VXHistoryManager::applyTemporaryAndRemoveSameLogicSteps(bool fold) {
    if (fold && currentLevelOfHistory_ > temporaryHistoryLevel_) {
        while (historyDicts_.size() >= 2 && historyDicts_.size() - 2 >= temporaryHistoryLevel_)
            removeStateWithDictionary(ns::Dictionary(historyDicts_.back()));
        setCurrentLevelOfHistory(temporaryHistoryLevel_);
    }
    applyTemporaryHistory();
}

void VXHistoryManager::cancelTemporaryHistory() {
    if (!temporaryHistoryMode_) return;
    temporaryHistoryMode_ = false;
    const auto before = historyDicts_;
    if (currentLevelOfHistory_ > temporaryHistoryLevel_) setCurrentLevelOfHistory(temporaryHistoryLevel_);
    while (!historyDicts_.empty() && historyDicts_.size() - 1 >= temporaryHistoryLevel_)
        removeStateWithDictionary(ns::Dictionary(historyDicts_.back()));
    if (savedDictsForTemporaryHistoryMode_)
        historyDicts_.insert(historyDicts_.end(), savedDictsForTemporaryHistoryMode_->begin(),
                             savedDictsForTemporaryHistoryMode_->end());
    savedDictsForTemporaryHistoryMode_.reset();
    // The level was announced while the preview's steps still lay above it (Redo would look
    // possible); what can be redone now is the set-aside steps alone.
    if (historyDicts_ != before) postCurrentLevelDidChangeNotification();
}

// ---- names

std::optional<std::string> VXHistoryManager::unlocalizedActionNameOfLevel(uint64_t level) const {
    if (level == 0) return firstHistoryStepName_;
    if (level <= historyDicts_.size()) return textOf(historyDicts_[level - 1], "actionName");
    return std::nullopt;
}

std::optional<ns::Value> VXHistoryManager::additionalInfoOfLevel(uint64_t level) const {
    if (level < 1 || level > historyDicts_.size()) return std::nullopt;
    const ns::Value* v = ns::find(historyDicts_[level - 1], "additionalInfo");
    return v ? std::optional<ns::Value>(*v) : std::nullopt;
}

std::optional<std::string> VXHistoryManager::undoActionName() const {
    if (!canUndo()) return std::nullopt;
    auto name = actionNameOfLevel(currentLevelOfHistory_);
    if (!name) return std::nullopt;
    if (auto info = additionalInfoOfLevel(currentLevelOfHistory_)) return *name + " " + describe(*info);
    return name;
}

std::optional<std::string> VXHistoryManager::redoActionName() const {
    if (!canRedo()) return std::nullopt;
    auto name = actionNameOfLevel(currentLevelOfHistory_ + 1);
    if (!name) return std::nullopt;
    if (auto info = additionalInfoOfLevel(currentLevelOfHistory_ + 1)) return *name + " " + describe(*info);
    return name;
}

std::optional<std::string> VXHistoryManager::actionNameOfLevel(uint64_t level) const {
    auto stored = unlocalizedActionNameOfLevel(level);
    if (!stored) return std::nullopt;
    static const char* const kTwoPart[] = {"Preset %@: Activated", "Workspace %@: Selected"};
    static const char* const kTemplates[] = {
        "%@: Duplicated", "%@: Added Filter", "%@: Activated", "New Image Layer: %@", "New Adjustment Layer: %@",
        "Polygonal Mask", "%@: Mask Enabled", "%@: Mask Disabled", "Add texture %@", "%@: Delete texture",
        "%@: Texture Scale Mode Changed", "%@: Deleted", "%@: Filters Reset", "%@: Reset", "%@: Enabled",
        "%@: Disabled", "%@: Opacity", "%@: Blend", "%@: Position Changed", "%@: Rename", "%@: Brush Stroke",
        "%@: Brush Reset", "%@: Mask Deleted", "%@: Mask Cleared", "%@: Mask Filled", "%@: Mask Inverted",
        "%@: Flipped Horizontal", "%@: Flipped Vertical", "%@: Mask Pasted", "%@: Moved To Position",
        "Layers Deleted", "Tone:"};
    std::string s = vxLocalized(*stored);
    bool changed = false;
    for (const char* t : kTwoPart) {
        std::string next = localizeTwoPartFormat(t, s);
        changed = changed || next != s;
        s = std::move(next);
    }
    for (const char* t : kTemplates) {
        std::string next = localizeSubstring(t, s);
        changed = changed || next != s;
        s = std::move(next);
    }
    if (!changed) s = localizeString(s, ": ");
    for (const char* t : {"Adjustment Layer", "Copy of", "Changed"}) s = localizeSubstring(t, s);
    return s;
}

std::string VXHistoryManager::localizeTwoPartFormat(const std::string& templ, const std::string& s) {
    const auto parts = split(templ, "%@");
    if (parts.size() != 2 || !s.starts_with(parts[0]) || !s.ends_with(parts[1])) return s;
    const auto localized = split(vxLocalized(templ), "%@");
    if (localized.size() != 2) return s;
    std::string out = s;
    out = VXStringAdditions::replacingAll(out, parts[0], localized[0]);
    out = VXStringAdditions::replacingAll(out, parts[1], localized[1]);
    return out;
}

std::string VXHistoryManager::localizeSubstring(const std::string& templ, const std::string& s) {
    std::string fixed = templ;
    fixed = VXStringAdditions::replacingAll(fixed, "%@", "");
    if (!s.ends_with(fixed) && !s.starts_with(fixed)) return s;
    std::string out = s;
    const auto parts = split(s, ":");
    if (parts.size() == 2) {
        const std::string name = VXStringAdditions::trim(s.ends_with(fixed) ? parts[0] : parts[1]);
        out = VXStringAdditions::replacingAll(out, name, vxLocalized(name));
    }
    std::string localizedFixed = vxLocalized(templ);
    localizedFixed = VXStringAdditions::replacingAll(localizedFixed, "%@", "");
    out = VXStringAdditions::replacingAll(out, fixed, localizedFixed);
    return out;
}

std::string VXHistoryManager::localizeString(const std::string& s, const std::string& delimiter) {
    if (delimiter.empty() || s.find(delimiter) == std::string::npos) return s;
    std::string out = s;
    for (const auto& part : split(s, delimiter)) {
        const std::string name = VXStringAdditions::trim(part);
        out = VXStringAdditions::replacingAll(out, name, vxLocalized(name));
    }
    return out;
}

// ---- folders

const std::string& VXHistoryManager::identificator() const {
    if (identificator_.empty()) identificator_ = VXStringAdditions::stringWithUUID();
    return identificator_;
}

std::string VXHistoryManager::historyFolder() const {
    return ns::path::appendingPathComponent(ns::path::appendingPathComponent(VXAssistant::vxAppContainerPath(), "History"),
                                            identificator());
}

std::string VXHistoryManager::historyPath() const {
    const std::string p = historyFolder();
    auto& fm = ns::FileManager::defaultManager();
    if (!fm.fileExistsAtPath(p)) {
        // The owner first, so that no folder of a process is ever found without it.
        const std::string pid = std::to_string(::getpid());
        fm.createDirectoryAtPath(ns::path::deletingLastPathComponent(p), true);
        fm.writeData(ns::Data(pid.begin(), pid.end()), p + ".owner", true);
    }
    fm.createDirectoryAtPath(p, true);
    return p;
}

std::string VXHistoryManager::resourcesPath() const {
    const std::string p = ns::path::appendingPathComponent(historyPath(), "resources");
    ns::FileManager::defaultManager().createDirectoryAtPath(p, true);
    return p;
}

std::string VXHistoryManager::oneStepHistoryPath() const {
    return ns::path::appendingPathComponent(ns::path::deletingLastPathComponent(historyFolder()),
                                            identificator() + "_one_step");
}

void VXHistoryManager::resetOneStepHistoryFolder() {
    if (identificator_.empty()) return;  // no folder was ever made
    auto& fm = ns::FileManager::defaultManager();
    const std::string p = oneStepHistoryPath();
    if (fm.fileExistsAtPath(p)) fm.removeItemAtPath(p);
}

bool VXHistoryManager::clearHistory() {
    auto& fm = ns::FileManager::defaultManager();
    const std::string p = historyFolder();
    return !fm.fileExistsAtPath(p) || fm.removeItemAtPath(p);
}
