#pragma once

#include <QPointer>

#include "Classes/Common/Views/VXButton.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"

// The start screen's controls as one set: the view makes them and its controller takes a copy
// when it loads the view. Weak pointers, so that a control gone with its window reads as null.
class VXStartViewOutlets {
public:
    VXButton* openButton() const { return openButton_; }
    VXButton* batchProcessingButton() const { return batchProcessingButton_; }
    VXButton* loadSampleImagesButton() const { return loadSampleImagesButton_; }
    VXLocalizedTextField* copyrightLabel() const { return copyrightLabel_; }
    VXLocalizedTextField* versionLabel() const { return versionLabel_; }
    VXButton* appProductButton() const { return appProductButton_; }
    VXButton* appNewsButton() const { return appNewsButton_; }
    VXButton* appGuideButton() const { return appGuideButton_; }
    VXButton* appPresetsButton() const { return appPresetsButton_; }
    VXLocalizedTextField* appProductTitle() const { return appProductTitle_; }
    VXLocalizedTextField* appNewsTitle() const { return appNewsTitle_; }
    VXLocalizedTextField* appGuideTitle() const { return appGuideTitle_; }
    VXLocalizedTextField* appPresetsTitle() const { return appPresetsTitle_; }

protected:
    // The controller's copy of the view's set.
    void takeOutletsOf(const VXStartViewOutlets& view) { *this = view; }

    QPointer<VXButton> openButton_, batchProcessingButton_, loadSampleImagesButton_;
    QPointer<VXLocalizedTextField> copyrightLabel_, versionLabel_;
    QPointer<VXButton> appProductButton_, appNewsButton_, appGuideButton_, appPresetsButton_;
    QPointer<VXLocalizedTextField> appProductTitle_, appNewsTitle_, appGuideTitle_, appPresetsTitle_;
};
