#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Platform/AppKit/Qt/ViewController.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/VXClasses/VXObject.h"
#include "Platform/VXServices/VXBatchOptions.h"

// User-default key naming the set of options used last.
inline constexpr const char* VXBOLastUsedPresetName = "VXBOLastUsedPresetName";

// The options step of a batch: the product subclass lays out its controls; Start hands the
// options on, Back goes back to the input.
class VXBatchOptionsViewController : public ns::ViewController {
public:
    using StartCallback = std::function<void(const VXBatchOptions&)>;
    using CancelCallback = std::function<void()>;

    VXBatchOptionsViewController();

    const VXBatchOptions& batchOptions() const { return batchOptions_; }
    void setBatchOptions(VXBatchOptions options) { batchOptions_ = std::move(options); }
    // The options a new step starts from. The constructor can only reach this class's own
    // answer: a subclass with other defaults calls setBatchOptions(newBatchOptions()) in its own.
    virtual VXBatchOptions newBatchOptions() const { return {}; }

    void setStartCallback(StartCallback callback) { startCallback_ = std::move(callback); }
    void setCancelCallback(CancelCallback callback) { cancelCallback_ = std::move(callback); }
    virtual void startButtonPressed();
    virtual void backButtonPressed();

    void setDefaultImageSize(ns::Size size) { defaultImageSize_ = size; }
    ns::Size defaultImageSize() const { return defaultImageSize_; }
    void setOriginalFileName(std::string name) { originalFileName_ = std::move(name); }
    const std::string& originalFileName() const { return originalFileName_; }
    // Passed through for the product's settings; never read here.
    void setSettingsController(std::shared_ptr<VXObject> controller) { settingsController_ = std::move(controller); }
    const std::shared_ptr<VXObject>& settingsController() const { return settingsController_; }
    void setNeedsColorSpace(bool needs) { needsColorSpace_ = needs; }
    bool needsColorSpace() const { return needsColorSpace_; }

    // Where stored option sets live: "BatchOptionsPresets" in the application's container.
    virtual std::string presetsFolderPath() const;
    // The file of the set called `name`: a name that is not one safe file name is made one, so
    // a typed "../x" never leaves the folder.
    std::string presetPathForName(const std::string& name) const;
    // Stores the current options under the name; false when the file cannot be written.
    bool saveBatchOptionsPreset(const std::string& name);

private:
    VXBatchOptions batchOptions_;
    StartCallback startCallback_;
    CancelCallback cancelCallback_;
    ns::Size defaultImageSize_;
    std::string originalFileName_;
    std::shared_ptr<VXObject> settingsController_;
    bool needsColorSpace_ = false;
};
