/*
 * Declares a page that owns three child controllers and acts as the listener of two of them, the
 * mode switch and the tone mapping panel. The current mode is not stored here but in the model,
 * which the base class supplies.
 */
#pragma once

#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXSelectSingleBracketModeController.h"
#include "Classes/Application/UserStories/BatchProcessing/VXToneMappingBracketViewController.h"

class VXBatchPreviewBracketViewController;

// The input page of this product: the HDR-bracket / single-image switch, tone mapping for single
// images, and the bracket list. Starts in bracket mode.
class VXCorBatchPreviewController : public VXBatchPreviewController,
                                    public VXSelectSingleBracketModeProtocol,
                                    public VXToneMappingBracketModeProtocol {
public:
    VXCorBatchPreviewController();
    ~VXCorBatchPreviewController() override;

    VXBatchPreviewBracketViewController& bracketCollectionController();
    VXSelectSingleBracketModeController& singleBracketController();
    VXToneMappingBracketViewController& toneMappingController();

    bool useBrackets() { return model()->useBrackets(); }
    // Use this rather than the model's own setter to change mode: the model only stores the flag,
    // while this also swaps the visible view and refreshes the page.
    void setUseBrackets(bool on);
    void reloadData() override;
    void adjustUI() override;

    // Any state other than StateBrackets selects single-image mode.
    void controller(VXSelectSingleBracketModeController&, unsigned didChangeState) override;
    void controllerDidChange(VXToneMappingBracketViewController&) override;
    void batchPreviewModelDidFinishParseBrackets(VXBatchPreviewModel&) override;

protected:
    void awakeFromNib() override;
    void configureButtonContainer() override;
    void configurePreviewContainer() override;

private:
    // These three stay null until their accessor is first called, so code in the class should go
    // through the accessors.
    std::unique_ptr<VXBatchPreviewBracketViewController> bracketCollectionController_;
    std::unique_ptr<VXSelectSingleBracketModeController> singleBracketController_;
    std::unique_ptr<VXToneMappingBracketViewController> toneMappingController_;
};
