#pragma once

#include <cstdint>
#include <source_location>
#include <string>

#include "Classes/Service/Services/VXAppStateProtocol.h"
#include "Classes/Service/Services/VXModeService.h"
#include "Platform/Foundation/Value.h"

// The mode state machine of one document window. A transition runs its steps (change check,
// pre-escape, post-escape, pre-enter, post-enter, end), each announced with the app state as the
// notification's object; any participant may hold it while it finishes its work, and the next
// step begins when the last hold is given back. Main thread only.
class VXAppStateService : public VXAppStateProtocol {
public:
    VXAppStateService() = default;
    VXAppStateService(const VXAppStateService&) = delete;
    VXAppStateService& operator=(const VXAppStateService&) = delete;

    void transitStart(VXMode mode) override;
    void transitStartWithRelease(VXMode mode) override;
    void transitRetain(const std::string& label) override;
    void transitRelease(const std::string& label) override;
    void transitCancel() override { needCancel_ = true; }
    void transitRevert();
    void onSubbarApplyOrCancel(bool apply);
    // Sets the mode and records it, with no step and no notification.
    void forceTransit(VXMode mode);

    VXMode currentMode() const override { return currentMode_; }
    VXMode fromMode() const override { return fromMode_; }
    VXMode toMode() const override { return toMode_; }
    uint64_t transitStep() const { return transitStep_; }
    int64_t transitCount() const { return transitCount_; }
    bool isApplyingModeChanges() const { return needApply_; }
    bool needCancel() const { return needCancel_; }
    bool isCurrentMode(const VXModes& modes) const { return isMode(currentMode_, modes); }
    bool isFromMode(const VXModes& modes) const { return isMode(fromMode_, modes); }
    bool isToMode(const VXModes& modes) const { return isMode(toMode_, modes); }
    static bool isMode(VXMode mode, const VXModes& modes);
    VXModeService& modeService() { return modeService_; }
    const VXModeService& modeService() const { return modeService_; }

    // Panel and tool state the transitions read and set (the panels themselves follow these).
    bool isAdjustersVisible() const { return adjustersVisible_; }
    virtual void setAdjustersVisible(bool visible) { adjustersVisible_ = visible; }
    bool isPresetsVisible() const { return presetsVisible_; }
    virtual void setPresetsVisible(bool visible) { presetsVisible_ = visible; }
    bool savedAdjustersVisibility() const { return savedAdjustersVisibility_; }
    bool savedPresetsVisibility() const { return savedPresetsVisibility_; }
    bool isClippedPixelsModeAvailable() const { return clippedPixelsModeAvailable_; }
    virtual void setClippedPixelsModeAvailable(bool available) { clippedPixelsModeAvailable_ = available; }
    int64_t userLevel() const { return userLevel_; }
    void setUserLevel(int64_t level) { userLevel_ = level; }

private:
    void nextStep();
    void post(const char* name, const ns::Dictionary& userInfo);
    ns::Dictionary modesInfo() const;
    void restorePanels();
    void applyUserLevel();

    VXMode currentMode_ = 0;
    VXMode fromMode_ = 0;
    VXMode toMode_ = 0;
    uint64_t transitStep_ = 0;
    int64_t transitCount_ = 0;
    bool needApply_ = false;
    bool applyChosen_ = false;
    bool needCancel_ = false;
    bool allNotificationSended_ = true;
    bool adjustersVisible_ = true;
    bool presetsVisible_ = true;
    bool savedAdjustersVisibility_ = true;
    bool savedPresetsVisibility_ = true;
    bool clippedPixelsModeAvailable_ = false;
    int64_t userLevel_ = 0;
    VXModeService modeService_;
};

// The label of a hold: "[file function]:line" of the caller.
std::string vxTransitLabel(const std::source_location& where = std::source_location::current());
