/*
 * Supplies touch bar items on request and answers the preset scrubber, on behalf of a document
 * model that it holds only weakly. The bar and the controls live in separate members, so the bar
 * can be dropped and built again while the controls and their state stay. Validation methods bring
 * app state into the controls, and action methods carry touches the other way.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXTouchBarButton.h"
#include "Platform/AppKit/TouchBar.h"
#include "Platform/Foundation/NotificationCenter.h"

// Named only through pointers in this header, so declarations are enough here. Code that calls
// into these types needs their own headers.
class VXAppStateService;
class VXMainModelProtocol;
class VXTouchBarMainModelProtocol;

// The document window's touch bar: built for the current mode, its buttons, sliders and the
// denoise-preset scrubber kept in step with the app state, touches turned into reactions,
// tool-setting changes or notifications. No window system here shows it; it is the model a
// touch bar would show. Main thread only.
class VXTouchBarController : public ns::TouchBarDelegate,
                             public ns::TouchBarScrubberDelegate,
                             public std::enable_shared_from_this<VXTouchBarController> {
public:
    // The document should adopt VXTouchBarMainModelProtocol; without it the bar stays empty.
    static std::shared_ptr<VXTouchBarController> initWithMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel);
    ~VXTouchBarController() override;

    // "com.Velmora.TouchBar." + name.
    static std::string identifier(const std::string& name);

    // Null once the document's model is gone. The returned pointer keeps the model alive for as
    // long as the caller holds it.
    std::shared_ptr<VXMainModelProtocol> mainModel() const { return mainModel_.lock(); }
    // A new bar for the current mode, the other-items proxy last.
    std::shared_ptr<ns::TouchBar> makeTouchBar();
    // The controller's bar, made on first use until it is dropped.
    const std::shared_ptr<ns::TouchBar>& touchBar();
    // Drops only this controller's reference to the bar. The cached buttons, sliders and scrubber
    // stay, and the next touchBar() call finds an empty slot to fill.
    void invalidateTouchBar() { touchBar_.reset(); }
    std::shared_ptr<ns::TouchBarItem> makeItemForIdentifier(ns::TouchBar& touchBar, const std::string& identifier) override;

    // Scrubber.
    int64_t numberOfItemsForScrubber(ns::TouchBarScrubber&) override;
    std::string scrubberTextForItemAtIndex(ns::TouchBarScrubber&, int64_t index) override;
    void scrubberDidSelectItemAtIndex(ns::TouchBarScrubber&, int64_t index) override;
    static constexpr double kScrubberItemWidth = 86, kScrubberItemHeight = 30;

    // Validation.
    void validateUndoButton();
    void validateCompareButtons();
    void validatePanelsSegmentedControl();
    void validateAddFilterButton();
    void validateCloneSlider();
    void validateCloneModeButtons();
    void validateEraseModeButtons();
    void validateEraseSlider();
    void validateDenoiseScrubber(const ns::Notification& notification);

    // Actions.
    void handleTouchBarButtonClicked(ns::TouchBarButton& sender);
    // The handlers that take a button share one signature, so actionButton can accept them as its
    // member pointer. The sender is a reference and so is never null.
    void presetsButtonPressed(ns::TouchBarButton& sender);
    void adjustersButtonPressed(ns::TouchBarButton& sender);
    void addFilterPressed(ns::TouchBarButton& sender);
    void cloneDrawPressed(ns::TouchBarButton& sender);
    void cloneHandPressed(ns::TouchBarButton& sender);
    void eraseModeDrawPressed(ns::TouchBarButton& sender);
    void eraseModeErasePressed(ns::TouchBarButton& sender);
    void cloneSliderDidChangeValue(ns::TouchBarSlider& slider);
    void eraseSliderDidChangeValue(ns::TouchBarSlider& slider);
    // Takes no sender, so it does not fit the member pointer type of actionButton, and neither do
    // the reset and apply handlers below.
    void eraseErasePressed();
    void transformResetButtonPressed();
    void cropResetButtonPressed();
    void denoiseApplyButtonPressed();
    void changeModePressed(ns::TouchBarSegmentedControl& control);

    // Made on first use and kept.
    const std::shared_ptr<VXTouchBarButton>& quickPreviewButton();
    const std::shared_ptr<VXTouchBarButton>& compareButton();
    const std::shared_ptr<VXTouchBarButton>& presetsButton();
    const std::shared_ptr<VXTouchBarButton>& adjustersButton();
    const std::shared_ptr<VXTouchBarButton>& undoButton();
    const std::shared_ptr<VXTouchBarButton>& addFilterButton();
    const std::shared_ptr<VXTouchBarButton>& cropButton();
    const std::shared_ptr<VXTouchBarButton>& cloneDrawButton();
    const std::shared_ptr<VXTouchBarButton>& cloneHandButton();
    const std::shared_ptr<VXTouchBarButton>& eraseModeDrawButton();
    const std::shared_ptr<VXTouchBarButton>& eraseModeEraseButton();
    const std::shared_ptr<ns::TouchBarScrubber>& denoiseScrubber();
    // The names of the denoise strength presets, from "BundleDenoisePresetInfo.plist".
    const std::vector<std::string>& denoisePresets();
    // Set when the item is made.
    const std::shared_ptr<ns::SliderTouchBarItem>& cloneSlider() const { return cloneSlider_; }
    const std::shared_ptr<ns::SliderTouchBarItem>& eraseSlider() const { return eraseSlider_; }

    static ns::RGBAColor highlightColor() { return ns::RGBAColor::fromRGB255(242, 162, 23); }
    static ns::RGBAColor doneBezelColor() { return ns::RGBAColor::fromRGB255(42, 130, 223); }

private:
    // Private so that creation goes through initWithMainModel. The object has to be owned by a
    // shared_ptr, otherwise weakSelf() yields an empty pointer.
    VXTouchBarController() = default;
    // A plain pointer that owns nothing. The model is held weakly, so use the result at once and
    // do not store it.
    VXTouchBarMainModelProtocol* document() const;
    std::shared_ptr<VXAppStateService> appState() const;
    void registerObservers();
    // For callbacks stored in objects this controller owns. Capturing a shared_ptr there would
    // form a cycle and keep the controller alive for good.
    std::weak_ptr<VXTouchBarController> weakSelf() { return weak_from_this(); }
    std::shared_ptr<VXTouchBarButton> iconButton(const std::string& imageName, int64_t mark,
                                                 ns::TouchBarButton::Type type, double width);
    std::shared_ptr<VXTouchBarButton> doneButton(int64_t mark);
    // Takes the cache slot by reference, so one body can serve many of the lazily made buttons,
    // each with its own image, type, width and handler.
    const std::shared_ptr<VXTouchBarButton>& actionButton(std::shared_ptr<VXTouchBarButton>& member,
                                                          const std::string& image, ns::TouchBarButton::Type type,
                                                          double width,
                                                          void (VXTouchBarController::*action)(ns::TouchBarButton&));
    std::shared_ptr<ns::TouchBarView> handView();
    std::shared_ptr<ns::TouchBarView> cloneGroupView();
    std::shared_ptr<ns::TouchBarView> eraseGroupView();
    std::shared_ptr<ns::TouchBarView> resetAndDoneView(int64_t mark);
    std::shared_ptr<ns::TouchBarSegmentedControl> toolSegmentedControl();
    // Neither template argument can be deduced from the parameters, so a caller has to name both
    // explicitly.
    template <class Controller, class Model>
    std::shared_ptr<ns::TouchBarItem> groupItem(const std::string& identifier, bool brushSettings);
    void post(const char* name, const ns::Dictionary& userInfo = {});

    // Weak, so the touch bar does not prolong the document's life. Each use has to lock it and
    // cope with null.
    std::weak_ptr<VXMainModelProtocol> mainModel_;
    std::shared_ptr<ns::TouchBar> touchBar_;
    std::shared_ptr<VXTouchBarButton> quickPreviewButton_, compareButton_, presetsButton_, adjustersButton_, undoButton_,
        addFilterButton_, cropButton_, cloneDrawButton_, cloneHandButton_, eraseModeDrawButton_, eraseModeEraseButton_;
    std::shared_ptr<ns::SliderTouchBarItem> cloneSlider_, eraseSlider_;
    // The optional tells a list that has not been read yet from one that was read and turned out
    // empty.
    std::optional<std::vector<std::string>> denoisePresets_;
    std::shared_ptr<ns::TouchBarScrubber> denoiseScrubber_;
    // Declared last and therefore destroyed first, before the controls and the cached bar above.
    std::vector<ns::Observation> observations_;
};
