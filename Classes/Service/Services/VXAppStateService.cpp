#include "Classes/Service/Services/VXAppStateService.h"

#include <algorithm>
#include <cstdio>

#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Path.h"

VXModes modeArray(std::size_t count, const uint32_t* modes) {
    VXModes out;
    for (std::size_t i = 0; i < count && modes; ++i) out.push_back(modes[i]);
    return out;
}

std::string vxTransitLabel(const std::source_location& where) {
    return "[" + ns::path::lastPathComponent(where.file_name()) + " " + where.function_name() +
           "]:" + std::to_string(where.line());
}

bool VXAppStateService::isMode(VXMode mode, const VXModes& modes) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

void VXAppStateService::post(const char* name, const ns::Dictionary& userInfo) {
    ns::NotificationCenter::defaultCenter().post(name, vxIdentity(this), userInfo);
}

ns::Dictionary VXAppStateService::modesInfo() const {
    return {{kVXFromMode, ns::Value(fromMode_)}, {kVXCurrentMode, ns::Value(currentMode_)}, {kVXToMode, ns::Value(toMode_)}};
}

void VXAppStateService::transitStart(VXMode mode) {
    if (currentMode_ == VXModeTransit || (mode == currentMode_ && !isMode(currentMode_, VXModeSets::reenterable()))) {
        applyChosen_ = false;
        return;
    }
    toMode_ = mode;
    needCancel_ = false;
    // Only the sub-bar's buttons choose; any other way into a transition applies.
    if (!applyChosen_) needApply_ = true;
    applyChosen_ = false;
    if (isMode(currentMode_, VXModeSets::panelSaving())) {
        savedAdjustersVisibility_ = adjustersVisible_;
        savedPresetsVisibility_ = presetsVisible_;
    }
    fromMode_ = currentMode_;
    currentMode_ = VXModeTransit;
    transitStep_ = 0;
    transitCount_ += 1;
    allNotificationSended_ = false;
    post(kVXTransitStartNotification, modesInfo());
    allNotificationSended_ = true;
    nextStep();
}

void VXAppStateService::transitStartWithRelease(VXMode mode) {
    transitStart(mode);
    transitRelease(vxTransitLabel());
}

void VXAppStateService::transitRetain(const std::string&) {
    if (currentMode_ != VXModeTransit) return;
    transitCount_ += 1;
}

void VXAppStateService::transitRelease(const std::string&) {
    if (currentMode_ != VXModeTransit) return;
    transitCount_ -= 1;
    if (transitCount_ < 0) {
        // Someone gave back a hold it never took. The count cannot mean anything below zero, so
        // it restarts there; the transition goes on when the holds that remain are released.
        std::fputs("! ! ! WARNING! transitCount < 0\n", stderr);
        transitCount_ = 0;
        return;
    }
    if (transitCount_ == 0) nextStep();
}

void VXAppStateService::transitRevert() {
    transitStart(modeService_.revertMode());
    transitRelease(vxTransitLabel());
}

void VXAppStateService::onSubbarApplyOrCancel(bool apply) {
    needApply_ = apply;
    applyChosen_ = true;
    transitRevert();
}

void VXAppStateService::forceTransit(VXMode mode) {
    currentMode_ = mode;
    modeService_.addMode(mode);
}

void VXAppStateService::nextStep() {
    // Steps run one after the other from here; a release inside a handler only counts, and the
    // step that is being announced moves on once its delivery is over.
    while (allNotificationSended_ && transitCount_ == 0 && currentMode_ == VXModeTransit) {
        if (needCancel_) {
            currentMode_ = fromMode_;
            toMode_ = fromMode_;
            post(kVXForceShowSubbar, modesInfo());
            transitStep_ = 0;
            return;
        }
        transitStep_ += 1;
        allNotificationSended_ = false;
        switch (transitStep_) {
            case 1: {
                post(kVXTransitChangeCheckNotification, {{kVXApplyMode, ns::Value(needApply_)}});
                post(kVXTransitHideSubbarNotification, modesInfo());
                break;
            }
            case 2: post(kVXTransitPreEscapeNotification, modesInfo()); break;
            case 3:
                post(kVXTransitPostEscapeNotification, modesInfo());
                allNotificationSended_ = true;
                restorePanels();
                continue;
            case 4: post(kVXTransitPreEnterNotification, modesInfo()); break;
            case 5: post(kVXTransitPostEnterNotification, modesInfo()); break;
            default: {
                // An end handler may start the next transition at once: what follows belongs to
                // the one that ended.
                const VXMode target = toMode_;
                currentMode_ = target;
                allNotificationSended_ = true;
                post(kVXTransitEndNotification, modesInfo());
                if (currentMode_ != VXModeTransit) transitStep_ = 0;
                setClippedPixelsModeAvailable(isMode(target, VXModeSets::clipping()));
                if (currentMode_ != VXModeTransit) needApply_ = false;
                applyUserLevel();
                modeService_.addMode(target);
                return;
            }
        }
        allNotificationSended_ = true;
    }
}

void VXAppStateService::restorePanels() {
    if (isMode(fromMode_, VXModeSets::reenterable()) && toMode_ == modeService_.navigationMode()) return;
    if (isMode(toMode_, VXModeSets::panelRestoring())) {
        setAdjustersVisible(savedAdjustersVisibility_);
        setPresetsVisible(savedPresetsVisibility_);
    } else {
        setAdjustersVisible(false);
        setPresetsVisible(false);
    }
}

void VXAppStateService::applyUserLevel() {
    if (fromMode_ != VXModeOnboarding || userLevel_ == 0) return;
    post("VXPresetsShowGroupsPopoverNotification", {});
    userLevel_ = 0;
}
