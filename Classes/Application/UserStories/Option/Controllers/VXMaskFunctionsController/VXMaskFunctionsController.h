#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "Classes/Common/VXViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Common/Views/VXVelmoraSliderView.h"

class VXImageProcessorProtocol;
class VXLayerMaskProtocol;

// A panel of operations on the edited layer's mask: invert, fill, copy, paste, and its density
// and feather (the feather slider at a tenth of the value). The mask and the processor do the
// work and record the history steps. Main thread only.
class VXMaskFunctionsController : public VXViewController {
public:
    VXMaskFunctionsController();

    void btnInvertPressed(VXAbstractButton* sender);
    void btnFillPressed(VXAbstractButton* sender);
    void btnCopyPressed(VXAbstractButton* sender);
    void btnPastePressed(VXAbstractButton* sender);
    // The button is disabled while the operation runs, then enabled and released; without a
    // receiver nothing runs.
    void btnPressed(VXAbstractButton* button, const std::function<void()>& operation);
    void validateBtnPaste();
    void configureSliders();
    void configureSliderView(VXVelmoraSliderView* slider, double value, std::function<void(double)> valueDidChangeBlock);
    void imageProcessorDidEndProcessing();

    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    // Outlets.
    VXButton* btnInvert() const { return btnInvert_; }
    VXButton* btnFill() const { return btnFill_; }
    VXButton* btnCopy() const { return btnCopy_; }
    VXButton* btnPaste() const { return btnPaste_; }
    QWidget* featherDensidyContainer() const { return featherDensidyContainer_; }
    VXVelmoraSliderView* sliderViewDensity() const { return sliderViewDensity_; }
    VXVelmoraSliderView* sliderViewFeather() const { return sliderViewFeather_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    std::shared_ptr<VXImageProcessorProtocol> processor() const;
    // The mask of the layer edited now, or none.
    std::shared_ptr<VXLayerMaskProtocol> editedMask() const;

    QPointer<VXButton> btnInvert_, btnFill_, btnCopy_, btnPaste_;
    QPointer<QWidget> featherDensidyContainer_;
    QPointer<VXVelmoraSliderView> sliderViewDensity_, sliderViewFeather_;
};
