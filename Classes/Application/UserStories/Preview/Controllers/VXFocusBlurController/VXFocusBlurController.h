#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "Classes/Application/UserStories/Preview/Controllers/AdditionalToolbar/VXFocusBlurAdditionalToolbar.h"
#include "Classes/Application/UserStories/Toolbar/Controllers/RadialGradientControlView/VXRadialGradientControlView.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Platform/Foundation/Value.h"

class VXAppStateService;
class VXImageView;


// The focus-area tool: a radial control over the visible picture whose geometry goes to the app
// state as a focus-area dictionary, and its bar.
class VXFocusBlurController : public VXFocusBlurAdditionalToolbarDelegate,
                              public std::enable_shared_from_this<VXFocusBlurController> {
public:
    ~VXFocusBlurController() override;

    // The document's app state, which hears the focus area and the request to hide the effect.
    void setAppState(const std::shared_ptr<VXAppStateService>& state) { appState_ = state; }
    void configureWithImageView(VXImageView* imageView, QWidget* rootView, QWidget* toolbarContainer);
    // A dictionary of the focus-area keys, or none.
    void configureWithDictionary(const ns::Dictionary* dictionary);
    QWidget* focusBlurAdditionalToolbarView();
    VXFocusBlurAdditionalToolbar& focusBlurAdditionalToolbar();
    VXRadialGradientControlView* radialGradientControlView();

    void show();
    void hide();
    // On the next turn of the main queue.
    void updateRadialGradientViewFrame();

    void focusButtonDidClick(bool pushed) override;
    void applyButtonDidClick(bool pushed) override;

    static ns::Dictionary focusAreaDictionary(double tilt, double innerRadius, double outerRadius, double aspectRatio,
                                              ns::Point origin, bool inverted);

private:
    std::weak_ptr<VXAppStateService> appState_;
    std::unique_ptr<VXFocusBlurAdditionalToolbar> toolbar_;
    QPointer<VXRadialGradientControlView> radial_;
    QPointer<QWidget> rootView_;
    QPointer<QWidget> additionalToolbarContainer_;
    QPointer<VXImageView> imageView_;
};
