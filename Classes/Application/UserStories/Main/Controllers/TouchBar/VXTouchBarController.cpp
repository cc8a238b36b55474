/*
 * Builds the main touch bar for the current mode and keeps its controls in step with the document.
 * The mode picks a list of identifiers, and the bar then asks this controller, as its delegate, to
 * make the item for each one. Presses leave either as reactions on the document, as notifications
 * posted for its app state, or as direct changes to the settings. Changes come back as
 * notifications that run the validate methods, which touch just those controls that have been
 * built so far. Much of the code shares cached buttons and sliders, so a control must be stored in
 * its member before it is validated.
 */
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXTouchBarController.h"
#include "Classes/Common/VXBuildVariant.h"

#include <algorithm>
#include <cmath>

#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXBrushTouchBarController.h"
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXBrushTouchBarModel.h"
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXFilterToolTouchBarControllers.h"
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXGradientTouchBarController.h"
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXGradientTouchBarModel.h"
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXRadialTouchBarController.h"
#include "Classes/Application/UserStories/Main/Controllers/TouchBar/VXRadialTouchBarModel.h"
#include "Classes/Common/VXTouchBarMainModelProtocol.h"
#include "Classes/Common/VXMainModelProtocol.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Classes/Service/Services/VXToolSettings.h"
#include "Classes/Service/Services/VXUserInterfaceService.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSPluginModeManager.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

namespace {

using Type = ns::TouchBarButton::Type;

// State and colour are set together so that a toggle button's own on/off state agrees with what is
// lit. An empty colour puts the default bezel back.
void highlight(ns::TouchBarButton& button, bool on) {
    button.setState(on);
    button.setBezelColor(on ? std::optional(VXTouchBarController::highlightColor()) : std::nullopt);
}

// True when running as a plug-in of one of the two listed hosts; toolSegmentedControl then leaves
// out the crop tool.
bool hostCrops() {
    if (VX_PHOTO_EXTENSION) return false;  // never a plug-in inside the host's edit
    const auto& manager = VXSPluginModeManager::sharedManager();
    return manager.isPluginMode() && (manager.pluginOwner() == VXSPluginModeManager::Photoshop ||
                                      manager.pluginOwner() == VXSPluginModeManager::PhotoshopElements);
}

std::shared_ptr<ns::CustomTouchBarItem> customItem(const std::string& identifier, std::shared_ptr<ns::TouchBarView> view) {
    auto item = std::make_shared<ns::CustomTouchBarItem>(identifier);
    item->view = std::move(view);
    return item;
}

}  // namespace

// makeTouchBar and makeItemForIdentifier both build their identifiers here, so a name must be
// spelled the same in both, or the lookup falls through and yields no item.
std::string VXTouchBarController::identifier(const std::string& name) { return "com.Velmora.TouchBar." + name; }

std::shared_ptr<VXTouchBarController> VXTouchBarController::initWithMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    auto controller = std::shared_ptr<VXTouchBarController>(new VXTouchBarController);
    controller->mainModel_ = model;
    // This has to follow the model assignment: registerObservers finds the document and its app
    // state through the model, and returns without observing anything if either is missing.
    controller->registerObservers();
    return controller;
}

VXTouchBarController::~VXTouchBarController() {
    observations_.clear();
    // Views share ownership of the scrubber and may outlive this controller, so its pointer back
    // here is cleared.
    if (denoiseScrubber_) denoiseScrubber_->delegate = nullptr;
}

VXTouchBarMainModelProtocol* VXTouchBarController::document() const {
    // Null when there is no main model or when it does not implement the touch-bar protocol, so
    // callers have to check the result.
    return dynamic_cast<VXTouchBarMainModelProtocol*>(mainModel().get());
}

std::shared_ptr<VXAppStateService> VXTouchBarController::appState() const {
    auto* doc = document();
    return doc ? doc->appState() : nullptr;
}

void VXTouchBarController::post(const char* name, const ns::Dictionary& userInfo) {
    // The app state's identity is the notification's object, which lets an observer listen to one
    // document alone. Without an app state nothing is posted.
    if (auto state = appState()) ns::NotificationCenter::defaultCenter().post(name, vxIdentity(state.get()), userInfo);
}

void VXTouchBarController::registerObservers() {
    auto* doc = document();
    auto state = appState();
    if (!doc || !state) return;
    auto& center = ns::NotificationCenter::defaultCenter();
    auto weak = weakSelf();
    // Binds a notification to a handler that takes no arguments. The closure holds a weak
    // reference, so a registration does not keep the controller alive, and a late notification
    // finds nothing to call.
    auto observe = [&](const char* name, const void* object, void (VXTouchBarController::*handler)()) {
        observations_.push_back(center.addObserver(name, object, [weak, handler](const ns::Notification&) {
            if (auto self = weak.lock()) ((*self).*handler)();
        }));
    };
    // Three different senders are observed: the app state and its two settings objects. A
    // notification registered with the wrong one of these would not reach its handler.
    const void* s = vxIdentity(state.get());
    const void* clone = vxIdentity(&state->cloneAndStampSettings());
    const void* erase = vxIdentity(&state->eraseSettings());
    // The set of items depends on the mode, so the bar is invalidated once a transit has ended.
    observe(kVXTransitEndNotification, s, &VXTouchBarController::invalidateTouchBar);
    observe(kVXTopbarQuickCompareNotification, s, &VXTouchBarController::validateCompareButtons);
    observe(kVXTopbarCompareNotification, s, &VXTouchBarController::validateCompareButtons);
    observe(kVXTopbarPresetsVisibleChangeStateNotification, s, &VXTouchBarController::validatePanelsSegmentedControl);
    observe(kVXTopbarAdjustersVisibleChangeStateNotification, s, &VXTouchBarController::validatePanelsSegmentedControl);
    observe(kVXFilterCatalogDidChangeVisibility, s, &VXTouchBarController::validateAddFilterButton);
    observe(kVXCloneAndStampHandModeDidChange, clone, &VXTouchBarController::validateCloneModeButtons);
    // The settings announce their erase mode too; the two mode buttons show it.
    observe(kVXCloneAndStampEraseModeDidChange, clone, &VXTouchBarController::validateCloneModeButtons);
    observe(kVXCloneAndStampBrushRadiusDidChange, clone, &VXTouchBarController::validateCloneSlider);
    observe(VXCursorDidChangeNotification, erase, &VXTouchBarController::validateEraseSlider);
    observe(kVXEraseSettingsModeDidChangeNotification, erase, &VXTouchBarController::validateEraseModeButtons);
    // Registered by hand because this handler needs the notification itself, to read the preset
    // index out of it.
    observations_.push_back(center.addObserver(kVXDenoisePresetChangedNotification, s, [weak](const ns::Notification& n) {
        if (auto self = weak.lock()) self->validateDenoiseScrubber(n);
    }));
    // The undo button follows the history manager that is current at registration; with none, this
    // observer is left out.
    if (auto* history = doc->currentHistoryManager())
        observe(VXHistoryCurrentLevelDidChangeNotification, vxIdentity(history), &VXTouchBarController::validateUndoButton);
}

// ---- the bar ----

std::shared_ptr<ns::TouchBar> VXTouchBarController::makeTouchBar() {
    // Only identifiers are chosen here. The items themselves are made later, when the bar asks its
    // delegate through makeItemForIdentifier.
    auto bar = std::make_shared<ns::TouchBar>();
    bar->delegate = this;
    auto state = appState();
    // Mode 0 stands in when there is no app state.
    const uint64_t mode = state ? state->currentMode() : 0;
    const std::string space = ns::TouchBarItemIdentifierFixedSpaceSmall;
    std::vector<std::string> ids;
    // Clone mode, for example, ends up with five identifiers: the label, its slider, a small
    // space, the button group and the proxy appended below. A mode without a case gets the proxy
    // alone.
    switch (mode) {
        case VXModeBrush: ids = {identifier("BrushGroup")}; break;
        case VXModeHand: ids = {identifier("HandGroup")}; break;
        case VXModeClone: ids = {identifier("SliderLabel"), identifier("CloneSlider"), space, identifier("CloneGroup")}; break;
        case VXModeTransform: ids = {identifier("TransformGroup")}; break;
        case VXModeErase: ids = {identifier("SliderLabel"), identifier("EraseSlider"), space, identifier("EraseGroup")}; break;
        case VXModeDenoise: ids = {identifier("DenoiseScrubber"), space, identifier("DenoiseApply")}; break;
        case VXModeCrop: ids = {identifier("CropGroup")}; break;
        case VXModeGradient: ids = {identifier("GradientGroup")}; break;
        case VXModeRadial: ids = {identifier("RadialGroup")}; break;
        case VXModeBiColor: ids = {identifier("BiColor")}; break;
        case VXModeDodgeBurn: ids = {identifier("DodgeBurn")}; break;
        case VXModeAdjGradient: ids = {identifier("AdjGradient")}; break;
        case VXModeFilterLensCorrection: ids = {identifier("FilterLensCorrection")}; break;
        case VXModeFilterTransform: ids = {identifier("FilterTransform")}; break;
        default: break;
    }
    // The proxy marks the place where AppKit puts the items of other bars in the responder chain,
    // so it goes in whatever the mode is.
    ids.push_back(ns::TouchBarItemIdentifierOtherItemsProxy);
    bar->defaultItemIdentifiers = std::move(ids);
    return bar;
}

const std::shared_ptr<ns::TouchBar>& VXTouchBarController::touchBar() {
    // Built on first use and then reused, so a change of mode shows up only after the stored bar
    // has been dropped.
    if (!touchBar_) touchBar_ = makeTouchBar();
    return touchBar_;
}

// Makes one item out of a controller and its view model. The model gets the document's reaction,
// which is where button presses end up, and brush settings if its type and the flag both allow it.
// Without a document the item is still made, with a model that has neither.
template <class Controller, class Model>
std::shared_ptr<ns::TouchBarItem> VXTouchBarController::groupItem(const std::string& id, bool brushSettings) {
    auto item = std::make_shared<ns::CustomTouchBarItem>(id);
    auto model = std::make_shared<Model>();
    if (auto* doc = document()) {
        model->reaction = doc->reaction();
        // Decided at compile time, so models that are not based on VXBrushSettingsTouchBarModel
        // need no setBrushSettings. The model gets the address of the app state's own settings, so
        // the state has to outlive its use.
        if constexpr (std::is_base_of_v<VXBrushSettingsTouchBarModel, Model>)
            if (auto state = doc->appState(); state && brushSettings) model->setBrushSettings(&state->brushSettings());
    }
    auto controller = std::make_shared<Controller>();
    // The model is filled in before it is attached, so the controller does not meet it half set
    // up.
    controller->setViewModel(model);
    item->viewController = controller;
    return item;
}

std::shared_ptr<ns::TouchBarItem> VXTouchBarController::makeItemForIdentifier(ns::TouchBar&, const std::string& id) {
    // May be null. Branches that use it check first, so an item can be built without a document.
    auto state = appState();
    if (id == identifier("SliderLabel")) {
        auto view = std::make_shared<ns::TouchBarView>();
        view->label = std::make_shared<ns::TouchBarLabel>(ns::TouchBarLabel{VXSLocalization::localizedStringForKey("Size:")});
        return customItem(id, view);
    }
    if (id == identifier("HandGroup")) return customItem(id, handView());
    if (id == identifier("BrushGroup")) return groupItem<VXBrushTouchBarController, VXBrushTouchBarModel>(id, true);
    if (id == identifier("RadialGroup")) return groupItem<VXRadialTouchBarController, VXRadialTouchBarModel>(id, true);
    if (id == identifier("GradientGroup")) return groupItem<VXGradientTouchBarController, VXGradientTouchBarModel>(id, true);
    // The number is the mark of the Done button, and resetAndDoneView also uses it to choose what
    // Reset does. The same holds for the transform group below.
    if (id == identifier("CropGroup")) return customItem(id, resetAndDoneView(187));
    if (id == identifier("TransformGroup")) return customItem(id, resetAndDoneView(140));
    if (id == identifier("CloneSlider")) {
        auto item = std::make_shared<ns::SliderTouchBarItem>(id);
        // The range comes from the clone settings; without an app state the slider keeps the range
        // it was created with.
        if (state) {
            const auto& values = state->cloneAndStampSettings().sizeValues();
            item->slider->minValue = double(values.min);
            item->slider->maxValue = double(values.max);
            item->slider->value = double(values.def);
        }
        auto weak = weakSelf();
        item->slider->action = [weak](ns::TouchBarSlider& s) {
            if (auto self = weak.lock()) self->cloneSliderDidChangeValue(s);
        };
        // The member must be set first, because validateCloneSlider does nothing while it is null.
        // The call then replaces the default value with the diameter of the current brush.
        cloneSlider_ = item;
        validateCloneSlider();
        return item;
    }
    if (id == identifier("CloneGroup")) return customItem(id, cloneGroupView());
    if (id == identifier("EraseSlider")) {
        auto item = std::make_shared<ns::SliderTouchBarItem>(id);
        // The erase range is a constant, so unlike the clone slider this one gets its limits even
        // without an app state.
        item->slider->minValue = double(kVXEraseBrushSizeValues.min);
        item->slider->maxValue = double(kVXEraseBrushSizeValues.max);
        item->slider->value = double(kVXEraseBrushSizeValues.def);
        auto weak = weakSelf();
        item->slider->action = [weak](ns::TouchBarSlider& s) {
            if (auto self = weak.lock()) self->eraseSliderDidChangeValue(s);
        };
        // Stored before validating, for the same reason as the clone slider.
        eraseSlider_ = item;
        validateEraseSlider();
        return item;
    }
    if (id == identifier("EraseGroup")) return customItem(id, eraseGroupView());
    if (id == identifier("ModesSegmentedControl")) {
        auto view = std::make_shared<ns::TouchBarView>();
        view->segmentedControl = toolSegmentedControl();
        return customItem(id, view);
    }
    if (id == identifier("AddFilter")) {
        auto view = std::make_shared<ns::TouchBarView>();
        view->buttons = {addFilterButton()};
        return customItem(id, view);
    }
    // These filter groups pass false because their models carry a reaction and no brush settings.
    if (id == identifier("DodgeBurn")) return groupItem<VXDodgeBurnTouchBarController, VXDodgeBurnTouchBarModel>(id, false);
    if (id == identifier("BiColor")) return groupItem<VXBiColorTouchBarController, VXBiColorTouchBarModel>(id, false);
    if (id == identifier("AdjGradient")) return groupItem<VXTopBottomTouchBarController, VXTopBottomTouchBarModel>(id, false);
    if (id == identifier("FilterLensCorrection"))
        return groupItem<VXFilterLensCorrectionTouchBarController, VXFilterLensCorrectionTouchBarModel>(id, false);
    if (id == identifier("FilterTransform"))
        return groupItem<VXFilterTransformTouchBarController, VXFilterTransformTouchBarModel>(id, false);
    if (id == identifier("DenoiseGroup")) {
        auto item = std::make_shared<ns::GroupTouchBarItem>(id);
        item->groupTouchBar = std::make_shared<ns::TouchBar>();
        // The nested bar asks this same method for its items, so the scrubber and Apply branches
        // below serve it as well as the main bar.
        item->groupTouchBar->delegate = this;
        item->groupTouchBar->defaultItemIdentifiers = {identifier("DenoiseScrubber"), ns::TouchBarItemIdentifierFixedSpaceSmall,
                                                       identifier("DenoiseApply")};
        return item;
    }
    if (id == identifier("DenoiseApply")) {
        auto apply = std::make_shared<VXTouchBarButton>("Apply", "btn_apply");
        apply->setBezelColor(doneBezelColor());
        auto weak = weakSelf();
        // Apply posts its own notification instead of going through handleTouchBarButtonClicked,
        // so it needs no identifier.
        apply->setAction([weak](ns::TouchBarButton&) {
            if (auto self = weak.lock()) self->denoiseApplyButtonPressed();
        });
        auto view = std::make_shared<ns::TouchBarView>();
        view->buttons = {apply};
        return customItem(id, view);
    }
    if (id == identifier("DenoiseScrubber")) {
        auto view = std::make_shared<ns::TouchBarView>();
        view->scrubber = denoiseScrubber();
        return customItem(id, view);
    }
    // No branch matched, so there is no item for this identifier.
    return nullptr;
}

// ---- buttons and views ----

std::shared_ptr<VXTouchBarButton> VXTouchBarController::iconButton(const std::string& imageName, int64_t mark, Type type,
                                                                   double width) {
    // Created without a title; addFilterButton sets one afterwards.
    auto button = std::make_shared<VXTouchBarButton>("", imageName);
    // A press is reported by identifier, so the mark has to be translated here. VXUIMarkNotFound
    // skips the step, for buttons that are not meant to be reported that way.
    if (mark != VXUIMarkNotFound)
        button->setIdentifier(VXUserInterfaceService::sharedInstance().identifierForMark(mark).value_or(""));
    auto weak = weakSelf();
    // The general action, which reports the button to the document's reaction. actionButton
    // replaces it with a method of its own choice.
    button->setAction([weak](ns::TouchBarButton& sender) {
        if (auto self = weak.lock()) self->handleTouchBarButtonClicked(sender);
    });
    button->setButtonType(type);
    button->setWidth(width);
    return button;
}

std::shared_ptr<VXTouchBarButton> VXTouchBarController::doneButton(int64_t mark) {
    auto button = std::make_shared<VXTouchBarButton>("Done", "btn_apply");
    // Done reports itself by identifier, just as the icon buttons do, so the mark matters only for
    // this lookup. The button is new on each call, and the views do not share it.
    button->setIdentifier(VXUserInterfaceService::sharedInstance().identifierForMark(mark).value_or(""));
    button->setBezelColor(doneBezelColor());
    auto weak = weakSelf();
    button->setAction([weak](ns::TouchBarButton& sender) {
        if (auto self = weak.lock()) self->handleTouchBarButtonClicked(sender);
    });
    return button;
}

const std::shared_ptr<VXTouchBarButton>& VXTouchBarController::actionButton(
    std::shared_ptr<VXTouchBarButton>& member, const std::string& image, Type type, double width,
    void (VXTouchBarController::*action)(ns::TouchBarButton&)) {
    // The member is the caller's cache slot, passed by reference. The first call fills it; later
    // calls return the same button and ignore the other arguments. The validate methods look at
    // the same slots, so a button made elsewhere would not be kept up to date.
    if (!member) {
        member = iconButton(image, -1, type, width);
        auto weak = weakSelf();
        // Takes the place of the action set by iconButton, so a press runs the given method and
        // sends no reaction by identifier.
        member->setAction([weak, action](ns::TouchBarButton& sender) {
            if (auto self = weak.lock()) ((*self).*action)(sender);
        });
    }
    return member;
}

const std::shared_ptr<VXTouchBarButton>& VXTouchBarController::quickPreviewButton() {
    if (!quickPreviewButton_) {
        quickPreviewButton_ = iconButton("quick_compare_icon", 132, Type::MomentaryPushIn, 62);
        // The action is sent as soon as the finger lands. The compare button below is a push-on,
        // push-off toggle instead.
        quickPreviewButton_->setSendsActionOnTouchDown(true);
    }
    return quickPreviewButton_;
}
const std::shared_ptr<VXTouchBarButton>& VXTouchBarController::compareButton() {
    if (!compareButton_) compareButton_ = iconButton("tb_compare_icon", 133, Type::PushOnPushOff, 62);
    return compareButton_;
}
const std::shared_ptr<VXTouchBarButton>& VXTouchBarController::undoButton() {
    if (!undoButton_) undoButton_ = iconButton("tb_undo_icon", 134, Type::MomentaryPushIn, 62);
    return undoButton_;
}
const std::shared_ptr<VXTouchBarButton>& VXTouchBarController::cropButton() {
    if (!cropButton_) cropButton_ = iconButton("tb_crop_icon", 107, Type::MomentaryPushIn, 62);
    return cropButton_;
}
const std::shared_ptr<VXTouchBarButton>& VXTouchBarController::presetsButton() {
    return actionButton(presetsButton_, "preset_icon", Type::PushOnPushOff, 62, &VXTouchBarController::presetsButtonPressed);
}
const std::shared_ptr<VXTouchBarButton>& VXTouchBarController::adjustersButton() {
    return actionButton(adjustersButton_, "filters_icon", Type::PushOnPushOff, 62,
                        &VXTouchBarController::adjustersButtonPressed);
}
const std::shared_ptr<VXTouchBarButton>& VXTouchBarController::addFilterButton() {
    // The check is repeated here, although actionButton has its own, so that the title is set
    // once, at creation.
    if (!addFilterButton_) {
        actionButton(addFilterButton_, "add_filter_icon", Type::PushOnPushOff, 115, &VXTouchBarController::addFilterPressed);
        addFilterButton_->setTitle(VXSLocalization::localizedStringForKey("Filter"));
    }
    return addFilterButton_;
}
const std::shared_ptr<VXTouchBarButton>& VXTouchBarController::cloneDrawButton() {
    return actionButton(cloneDrawButton_, "btn_brush", Type::Default, 62, &VXTouchBarController::cloneDrawPressed);
}
const std::shared_ptr<VXTouchBarButton>& VXTouchBarController::cloneHandButton() {
    return actionButton(cloneHandButton_, "hand", Type::Default, 62, &VXTouchBarController::cloneHandPressed);
}
const std::shared_ptr<VXTouchBarButton>& VXTouchBarController::eraseModeDrawButton() {
    return actionButton(eraseModeDrawButton_, "btn_brush", Type::Default, 62, &VXTouchBarController::eraseModeDrawPressed);
}
const std::shared_ptr<VXTouchBarButton>& VXTouchBarController::eraseModeEraseButton() {
    return actionButton(eraseModeEraseButton_, "btn_erase", Type::Default, 62, &VXTouchBarController::eraseModeErasePressed);
}

std::shared_ptr<ns::TouchBarView> VXTouchBarController::handView() {
    auto view = std::make_shared<ns::TouchBarView>();
    view->buttons = {quickPreviewButton(), compareButton(), presetsButton(), adjustersButton(), undoButton()};
    // A plug-in gets no crop button. The button list and the layout string both depend on this
    // flag and have to agree: the string ends in [undoButton]-56-[cropButton]-120-| normally and
    // in [undoButton]-56-| inside a host.
    const bool crop = !VXSPluginModeManager::sharedManager().isPluginMode();
    if (crop) view->buttons.push_back(cropButton());
    view->layoutFormats = {std::string("|[quickPreviewButton]-2-[compareButton]-56-[presetsButton]-2-[adjustersButton]-56-"
                                       "[undoButton]-56-") +
                           (crop ? "[cropButton]-120-" : "") + "|"};
    // Runs after the getters above, because validation skips buttons that do not exist yet and new
    // buttons have not been given their current state.
    validatePanelsSegmentedControl();
    validateCompareButtons();
    validateUndoButton();
    return view;
}

std::shared_ptr<ns::TouchBarView> VXTouchBarController::cloneGroupView() {
    auto view = std::make_shared<ns::TouchBarView>();
    auto separator = std::make_shared<ns::TouchBarView>();
    // The separator is 10 wide and the layout puts a gap of -5 on both sides of it, so it overlaps
    // each button by 5 and the buttons meet: -5 + 10 - 5 = 0.
    separator->width = 10;
    separator->height = 100;
    separator->backgroundWhite = 41 / 255.0;
    auto done = doneButton(188);
    // 115 is a minimum, which leaves room for longer translations: a width of 90 becomes 115,
    // while 130 stays 130.
    done->setWidth(std::max(115.0, done->width()));
    view->subviews = {separator};
    view->buttons = {cloneDrawButton(), cloneHandButton(), done};
    view->layoutFormats = {"|[cloneDrawButton]-(-5)-[segmentViewBackground]-(-5)-[cloneHandButton]", "[doneButton(width)]-0-|"};
    // Both mode buttons must exist by now, or validateCloneModeButtons returns without lighting
    // either.
    validateCloneModeButtons();
    return view;
}

std::shared_ptr<ns::TouchBarView> VXTouchBarController::eraseGroupView() {
    auto segment = std::make_shared<ns::TouchBarView>();
    auto separator = std::make_shared<ns::TouchBarView>();
    separator->width = 10;
    separator->backgroundWhite = 41 / 255.0;
    segment->subviews = {separator};
    // The draw button is the first of the two, on the left.
    segment->buttons = {eraseModeDrawButton(), eraseModeEraseButton()};
    // The name rightButton stands at the left edge in this string and leftButton at the right. The
    // gaps of -5 overlap the separator as in the clone group.
    segment->layoutFormats = {"V:|[segmentViewBackground]|", "H:|[rightButton]-(-5)-[segmentViewBackground]-(-5)-[leftButton]|"};
    auto erase = std::make_shared<VXTouchBarButton>("Erase", "erase_icon");
    auto weak = weakSelf();
    // This button posts a notification at once. It is separate from the erase half of the pair
    // above, which only switches the draw mode.
    erase->setAction([weak](ns::TouchBarButton&) {
        if (auto self = weak.lock()) self->eraseErasePressed();
    });
    auto view = std::make_shared<ns::TouchBarView>();
    view->subviews = {segment};
    view->buttons = {erase, doneButton(189)};
    view->layoutFormats = {"H:|[segmentView]-16-[eraseButton]-8-[doneButton]-0-|", "V:|[segmentView]|"};
    // Called once the pair has been created, since validation needs both buttons.
    validateEraseModeButtons();
    return view;
}

std::shared_ptr<ns::TouchBarView> VXTouchBarController::resetAndDoneView(int64_t mark) {
    auto reset = std::make_shared<VXTouchBarButton>("Reset", "btn_reset");
    auto weak = weakSelf();
    // The mark is copied into the closure and compared at press time. VXUIIdCropApply leads to the
    // crop reset, which goes to the document's reaction; any other mark leads to the transform
    // reset, which is a notification.
    reset->setAction([weak, mark](ns::TouchBarButton&) {
        auto self = weak.lock();
        if (!self) return;
        if (mark == VXUIIdCropApply)
            self->cropResetButtonPressed();
        else
            self->transformResetButtonPressed();
    });
    auto view = std::make_shared<ns::TouchBarView>();
    view->buttons = {reset, doneButton(mark)};
    view->layoutFormats = {"H:[resetButton(width)]-8-[applyButton(width)]-90-|"};
    return view;
}

std::shared_ptr<ns::TouchBarSegmentedControl> VXTouchBarController::toolSegmentedControl() {
    auto control = std::make_shared<ns::TouchBarSegmentedControl>();
    // When the host does the cropping, the crop segment is left out and four remain instead of
    // five. The denoise segment is then the last one and takes different measurements.
    const bool four = hostCrops();
    control->segments = {{"transform_icon", 4, 59, 0}, {"clone_icon", 3, 63, 0}, {"erase_icon", 5, 63, 0},
                         {"denoise_icon", 6, four ? 60.0 : 63.0, four ? 3.0 : 0.0}};
    if (!four) control->segments.push_back({"crop_icon", 7, 60, 0});
    // Momentary tracking leaves no segment selected after a press, so the control acts as a row of
    // buttons and does not show the current mode.
    control->tracking = ns::TouchBarSegmentedControl::Tracking::Momentary;
    control->style = ns::TouchBarSegmentedControl::Style::Separated;
    auto weak = weakSelf();
    // changeModePressed hands the chosen segment's tag straight to transitStart, so a new segment
    // needs a tag that is valid there.
    control->action = [weak](ns::TouchBarSegmentedControl& c) {
        if (auto self = weak.lock()) self->changeModePressed(c);
    };
    return control;
}

const std::shared_ptr<ns::TouchBarScrubber>& VXTouchBarController::denoiseScrubber() {
    // Created once and shared by the items that show it, so the selection survives when the bar is
    // rebuilt.
    if (!denoiseScrubber_) {
        auto s = std::make_shared<ns::TouchBarScrubber>();
        s->width = 310;
        s->height = 30;
        // The scrubber asks this controller for its item count and texts, and tells it about
        // selections. The destructor clears the pointer again.
        s->delegate = this;
        s->itemIdentifier = identifier("DenoiseScrubberCell");
        s->showsAdditionalContentIndicators = true;
        s->setSelectedIndex(0);
        s->continuous = true;
        s->showsArrowButtons = false;
        s->selectionColor = highlightColor();
        s->selectionCornerRadius = 6;
        s->backgroundWhite = 53 / 255.0;
        s->itemWidth = kScrubberItemWidth;
        s->itemHeight = kScrubberItemHeight;
        // Limits the scrubber to the total width of its items, so four presets allow four item
        // widths. This makes the preset list load now, if it has not been read before.
        s->maxWidth = kScrubberItemWidth * double(denoisePresets().size());
        denoiseScrubber_ = s;
    }
    return denoiseScrubber_;
}

const std::vector<std::string>& VXTouchBarController::denoisePresets() {
    if (!denoisePresets_) {
        // The empty list is stored before the file is read. A missing or unreadable file therefore
        // leaves an empty list, and later calls do not try again.
        denoisePresets_.emplace();
        const std::string path = ns::Bundle::mainBundle().pathForResource("BundleDenoisePresetInfo", "plist");
        const auto list = path.empty() ? std::nullopt : ns::PropertyListSerialization::propertyListWithContentsOfFile(path);
        if (const ns::Array* presets = list ? list->asArray() : nullptr)
            for (const auto& preset : *presets)
                if (const ns::Dictionary* d = preset.asDictionary())
                    if (auto it = d->find("name"); it != d->end() && it->second.asString())
                        denoisePresets_->push_back(*it->second.asString());
    }
    return *denoisePresets_;
}

int64_t VXTouchBarController::numberOfItemsForScrubber(ns::TouchBarScrubber&) { return int64_t(denoisePresets().size()); }

std::string VXTouchBarController::scrubberTextForItemAtIndex(ns::TouchBarScrubber&, int64_t index) {
    const auto& presets = denoisePresets();
    // The names serve as localization keys and are translated on display. An index below 0 or past
    // the end gives an empty text.
    return index >= 0 && size_t(index) < presets.size() ? VXSLocalization::localizedStringForKey(presets[size_t(index)])
                                                        : std::string();
}

void VXTouchBarController::scrubberDidSelectItemAtIndex(ns::TouchBarScrubber&, int64_t index) {
    // The index is a position in denoisePresets. Applying the preset is left to whoever observes
    // the notification.
    post(kVXTouchBarDenoisePresetSelectedNotification, {{"index", ns::Value(index)}});
}

// ---- validation ----

void VXTouchBarController::validateUndoButton() {
    auto* doc = document();
    // Leaves early until undoButton has created the button.
    if (!undoButton_ || !doc) return;
    auto* history = doc->currentHistoryManager();
    // Without a history manager the button is disabled.
    undoButton_->setEnabled(history && history->canUndo());
}

void VXTouchBarController::validateCompareButtons() {
    auto state = appState();
    if (!state) return;
    // The two buttons are checked one by one, because either may exist without the other.
    if (quickPreviewButton_) highlight(*quickPreviewButton_, state->quickCompareEnabled());
    if (compareButton_) highlight(*compareButton_, state->compareEnabled());
}

void VXTouchBarController::validatePanelsSegmentedControl() {
    auto state = appState();
    if (!state) return;
    // Works on the two separate panel buttons, presets and adjusters. The state decides, so a
    // panel shown or hidden elsewhere is reflected here too.
    if (presetsButton_) highlight(*presetsButton_, state->isPresetsVisible());
    if (adjustersButton_) highlight(*adjustersButton_, state->isAdjustersVisible());
}

void VXTouchBarController::validateAddFilterButton() {
    // Follows the catalog's real visibility, which also corrects the toggle when the catalog was
    // opened or closed by other means.
    if (auto state = appState(); state && addFilterButton_) highlight(*addFilterButton_, state->isFilterCatalogVisible());
}

void VXTouchBarController::validateCloneSlider() {
    if (auto state = appState(); state && cloneSlider_)
        cloneSlider_->slider->value = std::round(state->cloneAndStampSettings().brushRadius() * 2);
}

void VXTouchBarController::validateEraseSlider() {
    // The same conversion from radius to diameter as for the clone slider.
    if (auto state = appState(); state && eraseSlider_)
        eraseSlider_->slider->value = std::round(state->eraseSettings().brushRadius() * 2);
}

void VXTouchBarController::validateCloneModeButtons() {
    auto state = appState();
    if (!state || !cloneDrawButton_ || !cloneHandButton_) return;
    // The hand button shows while the clone tool moves the picture instead of painting.
    const bool hand = state->cloneAndStampSettings().isEraseMode();
    // One flag drives both buttons, so exactly one of them is lit.
    highlight(*cloneDrawButton_, !hand);
    highlight(*cloneHandButton_, hand);
}

void VXTouchBarController::validateEraseModeButtons() {
    auto state = appState();
    if (!state || !eraseModeDrawButton_ || !eraseModeEraseButton_) return;
    const int64_t mode = state->eraseSettings().drawMode();
    // The modes are the numbers set by the two press handlers, 1 for draw and 2 for erase. Any
    // other value lights neither button.
    highlight(*eraseModeDrawButton_, mode == 1);
    highlight(*eraseModeEraseButton_, mode == 2);
}

void VXTouchBarController::validateDenoiseScrubber(const ns::Notification& n) {
    const auto it = n.userInfo.find("index");
    // A notification without an index leaves the selection as it is.
    if (it == n.userInfo.end()) return;
    const int64_t* i = it->second.asInteger();
    const double* d = it->second.asReal();
    // The index may arrive as an integer or as a real, and a real loses its fraction, so 2.0
    // selects item 2. Other types are ignored. The getter creates the scrubber if needed, so a
    // preset chosen before it was first shown is not lost.
    if (i || d) denoiseScrubber()->setSelectedIndex(i ? *i : int64_t(*d));
}

// ---- actions ----

void VXTouchBarController::handleTouchBarButtonClicked(ns::TouchBarButton& sender) {
    // The common end of the presses from iconButton and doneButton. The identifier says which
    // button it was, and the value passed along is empty.
    if (auto* doc = document())
        if (auto reaction = doc->reaction()) reaction->reactionIdentifier(sender.identifier(), ns::Value());
}

void VXTouchBarController::presetsButtonPressed(ns::TouchBarButton& sender) {
    // A push-on, push-off button has already changed its state when the action runs, so the flag
    // is the wanted visibility, 1 to show and 0 to hide.
    post(kVXTouchBarShowPresetsNotification, {{"flag", ns::Value(sender.state() ? 1 : 0)}});
}

void VXTouchBarController::adjustersButtonPressed(ns::TouchBarButton& sender) {
    // Sends the toggle's new state in the same way as the presets button.
    post(kVXTouchBarShowAdjustersNotification, {{"flag", ns::Value(sender.state() ? 1 : 0)}});
}

void VXTouchBarController::addFilterPressed(ns::TouchBarButton& sender) {
    // Sets the app state directly, where the two panel buttons above post a notification.
    if (auto state = appState()) state->setFilterCatalogVisible(sender.state());
}

void VXTouchBarController::cloneDrawPressed(ns::TouchBarButton&) {
    // The buttons are not recoloured here. That happens in validateCloneModeButtons, which listens
    // for the mode changes of these settings.
    if (auto state = appState()) state->cloneAndStampSettings().setEraseMode(false);
}
void VXTouchBarController::cloneHandPressed(ns::TouchBarButton&) {
    if (auto state = appState()) state->cloneAndStampSettings().setEraseMode(true);
}
void VXTouchBarController::eraseModeDrawPressed(ns::TouchBarButton&) {
    // 1 has to match the value that validateEraseModeButtons tests for the draw button, as 2 below
    // does for the erase button.
    if (auto state = appState()) state->eraseSettings().setDrawMode(1);
}
void VXTouchBarController::eraseModeErasePressed(ns::TouchBarButton&) {
    if (auto state = appState()) state->eraseSettings().setDrawMode(2);
}

// The sliders show the diameter.
void VXTouchBarController::cloneSliderDidChangeValue(ns::TouchBarSlider& slider) {
    // Halves the diameter back to a radius. 40 gives 20; 25 gives 12.5, which std::round takes up
    // to 13, and validateCloneSlider would show that as 26.
    if (auto state = appState()) state->cloneAndStampSettings().setBrushRadius(std::round(slider.value * 0.5));
}
void VXTouchBarController::eraseSliderDidChangeValue(ns::TouchBarSlider& slider) {
    // Converts in the same way as the clone slider.
    if (auto state = appState()) state->eraseSettings().setBrushRadius(std::round(slider.value * 0.5));
}

// This and the next two send no user info; the notification's name and the app state as its object
// are the whole message.
void VXTouchBarController::eraseErasePressed() { post(kVXTouchBarEraseEraseNotification); }
void VXTouchBarController::transformResetButtonPressed() { post(kVXTouchBarTransformResetNotification); }
void VXTouchBarController::denoiseApplyButtonPressed() { post(kVXTouchBarDenoiseApplyNotification); }

void VXTouchBarController::cropResetButtonPressed() {
    // The crop reset is sent as a mark to the document's reaction, where the transform reset is
    // posted as a notification.
    if (auto* doc = document())
        if (auto reaction = doc->reaction()) reaction->reactionMark(VXUIIdResetReaction);
}

void VXTouchBarController::changeModePressed(ns::TouchBarSegmentedControl& control) {
    auto state = appState();
    const int64_t tag = control.selectedTag();
    // A negative tag means that no segment was chosen. It has to be stopped here, because the cast
    // below would turn -1 into the largest 64-bit number.
    if (!state || tag < 0) return;
    // The start comes first, then the release with its label. The bar is not rebuilt here;
    // registerObservers ties that to the notification sent when a transit ends.
    state->transitStart(uint64_t(tag));
    state->transitRelease(vxTransitLabel());
}
