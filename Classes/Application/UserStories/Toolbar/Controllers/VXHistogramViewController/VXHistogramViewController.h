#pragma once

#include <QPointer>
#include <memory>

#include "Classes/Application/UserStories/Toolbar/Views/VXNumbersBarView.h"
#include "Classes/Common/VXViewController.h"

class VXAbstractButton;
class VXButton;
class VXEditorContext;
class VXHistogramView;
class VXSView;

// The histogram panel of the panel column.
class VXHistogramProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXHistogramProtocol";
};

// The histogram of the document's processed thumbnail with the zone bar over it, and the two
// buttons that switch the preview's clipping warnings (shadows: cold pixels, highlights: hot
// pixels). The buttons show while the pointer is over the panel or while their warning is on.
class VXHistogramViewController : public VXViewController,
                                  public VXHistogramProtocol,
                                  public VXNumbersBarViewDelegate {
public:
    static constexpr int kHeight = 110;

    VXHistogramViewController();
    ~VXHistogramViewController() override;

    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    std::vector<std::shared_ptr<VXNotificationObserver>> notificationObserversForMainModel() override;

    bool histogramEnabled() const { return histogramEnabled_; }
    void setHistogramEnabled(bool enabled);
    void resetHistogram();
    void thumbnailDidChange();
    void appStateClippedPixelsModeDidChange(const ns::Notification& notification);
    void validateClippingButtons();
    void toggleShadowsPeak();
    void toggleHighlightsPeak();
    void selectedCellCountDidChange(int64_t count) override;

    VXHistogramView* histogramView() const { return histogramView_; }
    VXNumbersBarView* numbersBarView() const { return numbersBarView_; }
    QWidget* dimmingView() const { return dimmingView_; }
    VXButton* shadowsClipButton() const { return shadowsClipButton_; }
    VXButton* highlightsClipButton() const { return highlightsClipButton_; }
    VXAbstractButton* createLuminMaskButton() const { return createLuminMaskButton_; }
    // The alpha each clipping button fades to.
    double shadowsButtonAlpha() const { return shadowsAlpha_; }
    double highlightsButtonAlpha() const { return highlightsAlpha_; }

protected:
    void loadView() override;

private:
    VXEditorContext editor() const;
    void pointerInside(bool inside);
    void fadeButton(VXButton* button, double& stored, double alpha);

    bool histogramEnabled_ = true;
    bool pointerInside_ = false;
    double shadowsAlpha_ = 0, highlightsAlpha_ = 0;
    QPointer<VXSView> backgroundView_;
    QPointer<VXHistogramView> histogramView_;
    QPointer<VXNumbersBarView> numbersBarView_;
    QPointer<QWidget> dimmingView_;
    QPointer<VXButton> shadowsClipButton_, highlightsClipButton_;
    QPointer<VXAbstractButton> createLuminMaskButton_;
};
