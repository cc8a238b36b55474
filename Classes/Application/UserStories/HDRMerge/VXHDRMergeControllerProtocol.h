#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Platform/Foundation/URL.h"

class QWidget;
class VXHDRSettings;

// What the document controller needs of the merge dialog.
class VXHDRMergeControllerProtocol {
public:
    virtual ~VXHDRMergeControllerProtocol() = default;
    // The dialog's view, which the controller embeds in the window.
    virtual QWidget* contentView() = 0;
    virtual void hdrMergeControllerShow() = 0;
    // The completion runs once the view has faded out and left its superview, also when the
    // dialog has gone meanwhile.
    virtual void hdrMergeControllerHideWithCompletion(std::function<void()> completion) = 0;
    virtual const std::vector<ns::URL>& urls() const = 0;
    virtual std::shared_ptr<VXHDRSettings> hdrSettingsModel() = 0;
};
