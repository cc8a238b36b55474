#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <functional>
#include <memory>

#include "Classes/Application/UserStories/Toolbar/Controllers/CustomEffectViewControllers/VXCustomEffectViewController/VXCustomEffectViewController.h"
#include "Classes/Common/Views/VXContainer.h"
#include "Platform/VXServices/Qt/VXLocalizedTextField.h"
#include "Platform/VXServices/Qt/VXSSegmentedControl.h"

class VXColorTemperatureEffectViewController;
class VXDCPParameterViewController;

// The develop layer's panel: Adjust (camera profile on raw pictures, white balance, tone
// sliders), Lens and Transform tabs. The Adjust tab and the tab bar are built when the view
// loads, the other two when first selected; raw or not is read from the active layer at that
// moment. Rows a picture lacks are hidden and the rows below move up. Dragging Distortion or a
// Transform slider asks the canvas for its alignment grid. Main thread only.
class VXRawDevelopViewController : public VXCustomEffectViewController {
public:
    static constexpr double kHeight = 308;
    // How far rows move up when the tab bar, the profile row, or the two raw-only lens rows go.
    static constexpr int kTabBarGap = 35;
    static constexpr int kProfileRowGap = 25;
    static constexpr int kRawLensRowsGap = 42;

    VXRawDevelopViewController();
    ~VXRawDevelopViewController() override;

    QSizeF preferredContentSize() const override { return {0, kHeight}; }

    void onChangeSelectedSegment();
    void configureTabs();
    void configureRawTab();
    void configureLensTab();
    void configureTransformTab();
    void configureContainer(VXContainer* container, const std::string& identifier, std::function<void(bool)> callback);
    void setHandleWhitePixels(bool white, bool black, const std::string& identifier);
    // A new callback each time; it holds the panel weakly.
    std::function<void(bool)> highlightedCallback();
    void removeGap();
    void removeDCPContainer();
    void removeAutoLensCorrectionAndChromaticAberrationContainers();

    bool lensContainerConfigured() const { return lensContainerConfigured_; }
    bool transformContainerConfigured() const { return transformContainerConfigured_; }
    const std::shared_ptr<VXDCPParameterViewController>& dcpParameterViewController() const { return dcpParameterViewController_; }
    const std::shared_ptr<VXColorTemperatureEffectViewController>& colorTempViewController() const { return colorTempViewController_; }
    VXSSegmentedControl* segmentedControl() const { return segmentedControl_; }
    QStackedWidget* tabView() const { return tabView_; }
    VXContainer* containerNamed(const std::string& name) const;
    VXLocalizedTextField* autoLensCorrectionTextField() const { return autoLensCorrectionTextField_; }

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    bool activeLayerIsRaw() const;
    static void moveUp(QWidget* view, int points);

    bool lensContainerConfigured_ = false;
    bool transformContainerConfigured_ = false;
    std::shared_ptr<VXDCPParameterViewController> dcpParameterViewController_;
    std::shared_ptr<VXColorTemperatureEffectViewController> colorTempViewController_;
    QPointer<VXSSegmentedControl> segmentedControl_;
    QPointer<QStackedWidget> tabView_;
    QPointer<VXContainer> dcpContainer_, colorTempContainer_, exposureContainer_, contrastContainer_, highlightsContainer_,
        shadowsContainer_, whitesContainer_, blacksContainer_, clarityContainer_;
    QPointer<VXContainer> defringeContainer_, chromaticAbberationContainer_, autoLensCorrectionContainer_,
        distortionContainer_, midpointContainer_, lcAmountContainer_;
    QPointer<VXLocalizedTextField> autoLensCorrectionTextField_;
    QPointer<VXContainer> veticalContainer_, horizontalContainer_, rotateContainer_, aspectContainer_, scaleContainer_,
        xOffsetContainer_, yOffsetContainer_;
};
