#pragma once

#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

#include "Classes/Application/UserStories/Toolbar/Controllers/VXCurveEffectViewController/VXToneCurve.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXEffectViewController/VXEffectViewController.h"
#include "Classes/Common/Views/VXButton.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/VXCurveEffectViewController/VXCurveView.h"
#include "Classes/Application/UserStories/Toolbar/Views/VXHistogramView.h"

class VXIPParameter;

// The body of a curve filter: the curve editor over the histogram of the processed thumbnail
// (grey, of the edited channel) and the master, red, green and blue channel buttons. One curve per parameter of the effect, in the effect's order; an edit is stored in
// the parameter's optional data as [power, x0, y0, x1, y1, ...] (the identity curve clears it),
// and the parameter's notification brings undo, presets and resets back into the editor.
class VXCurveEffectViewController : public VXEffectViewController {
public:
    static constexpr double kHeight = 258;

    VXCurveEffectViewController() = default;
    ~VXCurveEffectViewController() override;

    void setViewModel(const std::shared_ptr<VXEffectViewModel>& viewModel) override;
    QSizeF preferredContentSize() const override { return {0, kHeight}; }
    void configureOutlineView() override {}

    static VXToneCurve createCurveWithParameter(const VXIPParameter& parameter);
    // Nothing for the identity curve at the neutral power, else the list itself.
    static std::optional<ns::Array> checkOptionalDataForDefault(const ns::Array& list);
    static QColor colorForCurveAtIndex(int64_t index);

    void curveChanged(VXCurveView& sender);
    void changeCurve(VXButton* sender);
    void validateSelectedCurve();
    void validateSourceCurve();
    void resetButtons();
    // The histogram measures the document's processed thumbnail again.
    void imageDidChange();

    const std::vector<VXToneCurve>& curves() const { return curves_; }
    int64_t sourceCurveIndex() const { return sourceCurveIndex_; }
    VXCurveView* curveView() const { return curveView_; }
    VXHistogramView* histogramView() const { return histogramView_; }
    VXButton* rgbButton() const { return rgbButton_; }
    VXButton* redButton() const { return redButton_; }
    VXButton* greenButton() const { return greenButton_; }
    VXButton* blueButton() const { return blueButton_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void parameterOptionalDataDidChange(const VXIPParameter& parameter);
    void observeParameters();

    QPointer<VXCurveView> curveView_;
    QPointer<VXHistogramView> histogramView_;
    ns::Observation thumbnailObservation_;
    QPointer<VXButton> rgbButton_, redButton_, greenButton_, blueButton_;
    std::vector<VXToneCurve> curves_;
    int64_t sourceCurveIndex_ = 0;
    std::weak_ptr<VXIPEffect> shownEffect_;
    std::vector<ns::Observation> parameterObservations_;
};
