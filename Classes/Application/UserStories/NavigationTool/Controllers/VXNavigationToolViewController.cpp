/*
 * Builds a column of tool buttons and ties it to the mode held by the document's app state. Each
 * tool button carries its mode as a property; a click reads that number and starts a transition to
 * it, and the notification at a transition's end sets the pushed states again from the current
 * mode. The buttons therefore follow the state and keep no selection of their own. The plug-ins
 * button stands apart: it carries no mode and stays pushed while its menu is open.
 */
#include "Classes/Application/UserStories/NavigationTool/Controllers/VXNavigationToolViewController.h"

#include <QVBoxLayout>

#include "Classes/Application/Document/VXDocumentMenu.h"
#include "Classes/Application/Document/VXEditorContext.h"
#include "Classes/Common/KLCommon+Application.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSPluginModeManager.h"

namespace {

// None of these modes has a button here, so following a transition to one would leave all the tool
// buttons up. While one is the target, validationButton leaves the pushed states alone.
const VXModes& kFilterModes() {
    static const VXModes s{VXModeVingette, VXModeBiColor, VXModeDodgeBurn, VXModeAdjGradient, VXModePipette, VXModeSunLightRays};
    return s;
}
// The modes a click may leave: those of the nine tool buttons and the six filter modes. The test
// is on the current mode, not on the one the clicked button asks for.
const VXModes& kClickableModes() {
    static const VXModes s{VXModeBrush, VXModeHand, VXModeClone, VXModeTransform, VXModeErase, VXModeDenoise, VXModeCrop, VXModeGradient, VXModeRadial, VXModeVingette, VXModeBiColor, VXModeDodgeBurn, VXModeAdjGradient, VXModePipette, VXModeSunLightRays};
    return s;
}

}  // namespace

VXNavigationToolViewController::VXNavigationToolViewController() : VXViewController("NavigationTool") {}

// Looked up from the main model at each call and not kept, so a changed model is followed. The
// result can be null, and the callers test for it.
std::shared_ptr<VXAppStateService> VXNavigationToolViewController::appState() const {
    return VXEditorContext::of(mainModel()).appState();
}

std::array<VXAbstractButton*, 9> VXNavigationToolViewController::toolButtons() const {
    return {handButton_, brushButton_, gradientButton_, radialButton_, cloneButton_,
            transformButton_, eraseButton_, denoiseButton_, cropButton_};
}

void VXNavigationToolViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName("NavigationTool");
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    // The root widget owns the button and the outlet only observes it, turning null when the view
    // is destroyed. A tag of 0 sets no property, as for the plug-ins button.
    auto make = [&](QPointer<VXAbstractButton>& outlet, const char* name, const char* title, int64_t tag) {
        auto* b = new VXAbstractButton(root);
        b->setObjectName(name);
        b->setText(QString::fromStdString(VXSLocalization::localizedStringForKey(title, {})));
        if (tag) b->setProperty(kTagProperty, qlonglong(tag));
        layout->addWidget(b);
        outlet = b;
    };
    make(handButton_, "handButton", "Hand", VXModeHand);
    make(brushButton_, "brushButton", "Brush", VXModeBrush);
    make(gradientButton_, "gradientButton", "Gradient", VXModeGradient);
    make(radialButton_, "radialButton", "Radial", VXModeRadial);
    make(cloneButton_, "cloneButton", "Clone", VXModeClone);
    make(transformButton_, "transformButton", "Transform", VXModeTransform);
    make(eraseButton_, "eraseButton", "Erase", VXModeErase);
    make(denoiseButton_, "denoiseButton", "Denoise", VXModeDenoise);
    make(cropButton_, "cropButton", "Crop", VXModeCrop);
    make(pluginsButton_, "pluginsButton", "Plugins", 0);
    layout->addStretch(1);
    setView(root);
    // The click handlers hold the controller weakly, and root as their context ends the
    // connections with the view. A click thus neither keeps the controller alive nor reaches one
    // that is gone.
    std::weak_ptr<VXViewController> weak = weak_from_this();
    for (VXAbstractButton* b : toolButtons())
        QObject::connect(b, &QAbstractButton::clicked, root, [weak, b] {
            if (auto self = std::dynamic_pointer_cast<VXNavigationToolViewController>(weak.lock())) self->changeModeAction(b);
        });
    VXAbstractButton* plugins = pluginsButton_;
    QObject::connect(plugins, &QAbstractButton::clicked, root, [weak, plugins] {
        if (auto self = std::dynamic_pointer_cast<VXNavigationToolViewController>(weak.lock()))
            self->pluginsButtonDidPress(plugins);
    });
}

void VXNavigationToolViewController::viewDidLoad() {
    const auto& plugin = VXSPluginModeManager::sharedManager();
    if (plugin.isPluginMode() && (plugin.pluginOwner() == VXSPluginModeManager::Photoshop ||
                                  plugin.pluginOwner() == VXSPluginModeManager::PhotoshopElements))
        cropButton_->hide();
    configurePluginsButtonVisibility();
    // The starting state is set here, without waiting for a transition to end and send its
    // notification.
    validationButton();
}

std::vector<std::shared_ptr<VXNotificationObserver>> VXNavigationToolViewController::notificationObserversForMainModel() {
    std::vector<std::shared_ptr<VXNotificationObserver>> records;
    auto self = std::dynamic_pointer_cast<VXNavigationToolViewController>(weak_from_this().lock());
    auto state = std::dynamic_pointer_cast<VXObject>(appState());
    if (!self || !state) return records;
    std::weak_ptr<VXNavigationToolViewController> weak = self;
    records.push_back(VXNotificationObserver::instanceWithTarget(
        self,
        [weak](const ns::Notification&) {
            if (auto s = weak.lock()) s->validationButton();
        },
        kVXTransitEndNotification, state));
    auto base = VXViewController::notificationObserversForMainModel();
    records.insert(records.end(), base.begin(), base.end());
    return records;
}

void VXNavigationToolViewController::changeModeAction(VXAbstractButton* sender) {
    auto state = appState();
    if (!state || !sender || state->currentMode() == VXModeTransit) return;
    // The pushed states are brought in line with the current mode before the next test, so a click
    // refused there does not leave the palette waiting for a transition that never starts.
    validationButton();
    if (!state->isCurrentMode(kClickableModes())) return;
    state->transitStart(VXMode(sender->property(kTagProperty).toLongLong()));
    state->transitRelease(vxTransitLabel());
}

// With VXModeBrush current, only the brush button's tag matches, so it is pushed and the other
// eight come up. The view must be loaded first, since the buttons do not exist before loadView.
void VXNavigationToolViewController::validationButton() {
    auto state = appState();
    if (!state || !isViewLoaded() || state->isToMode(kFilterModes())) return;
    for (VXAbstractButton* b : toolButtons())
        if (b) b->setPushed(b->property(kTagProperty).toLongLong() == int64_t(state->currentMode()));
}

void VXNavigationToolViewController::configurePluginsButtonVisibility() {
    // Availability is read at the moment of the call; a later change shows only after another
    // call.
    if (pluginsButton_) pluginsButton_->setHidden(!KLCommon::pluginsMenuAvailable());
}

void VXNavigationToolViewController::pluginsButtonDidPress(VXAbstractButton* sender) {
    if (!sender) return;
    // The menu may close after the button has been destroyed, so the closing block holds a guarded
    // pointer and tests it.
    QPointer<VXAbstractButton> button = sender;
    sender->setPushed(true);
    auto closed = [button] {
        if (button) button->setPushed(false);
    };
    const bool shown = pluginsMenuPresenter_ ? pluginsMenuPresenter_(sender, closed) : showPluginsMenu(sender, closed);
    // With no menu shown, no closing can be counted on to release the button, so it is released
    // here.
    if (!shown) sender->setPushed(false);
}

bool VXNavigationToolViewController::showPluginsMenu(QWidget* anchor, std::function<void()> closed) {
    // A new menu each time: the recent plug-ins and the mode are those of this moment.
    auto menu = VXEditorContext::of(mainModel()).pluginsMenuWithType(1).popover;
    if (!menu) return false;
    // The callback is set before the menu opens, so even a menu that closes before popUpFromView
    // returns can report it. The member keeps the menu alive after this call, until the next one
    // replaces it.
    menu->closeCallback = std::move(closed);
    pluginsMenu_ = menu;
    menu->popUpFromView(anchor);
    return true;
}

VX_REGISTER_CLASS(VXNavigationToolViewController)
