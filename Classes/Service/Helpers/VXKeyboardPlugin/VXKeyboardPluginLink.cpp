#include "Classes/Service/Helpers/VXKeyboardPlugin/VXKeyboardPluginLink.h"

#include "Classes/Common/VXKeyEventMainModelProtocol.h"
#include "Classes/Common/VXMainModelProtocol.h"
#include "Classes/Common/VXNotificationNames.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "HelperProjects/VXKeyboardPlugin/VXKeyboardPluginController.h"
#include "HelperProjects/VXKeyboardPlugin/VXPluginModeModel.h"

namespace {
// The bridge names the console's modes by the application's mode names; they are given when
// this file loads, before any bridge can send a mode.
[[maybe_unused]] const bool kModeNamesGiven = [] {
    VXPluginModeModel::setModeNames(VXUIConst::modeDict());
    return true;
}();

std::shared_ptr<VXKeyboardPluginLink>& shared() {
    static auto* link = new std::shared_ptr<VXKeyboardPluginLink>();
    return *link;
}
}  // namespace

std::shared_ptr<VXKeyboardPluginLink> VXKeyboardPluginLink::linkSharedBridge(CurrentMainModel currentMainModel) {
    static const bool linked = [&] {
        shared() = link(VXKeyboardPluginController::sharedKeyboardPluginController(), std::move(currentMainModel));
        return true;
    }();
    (void)linked;
    return shared();
}

std::shared_ptr<VXKeyboardPluginLink> VXKeyboardPluginLink::sharedLink() { return shared(); }

std::shared_ptr<VXKeyboardPluginLink> VXKeyboardPluginLink::link(
    std::shared_ptr<VXKeyboardPluginControllerProtocol> bridge, CurrentMainModel currentMainModel) {
    if (!bridge) return nullptr;
    auto link = std::make_shared<VXKeyboardPluginLink>();
    link->bridge_ = std::move(bridge);
    link->currentMainModel_ = std::move(currentMainModel);
    link->bridge_->setDelegate(link);
    std::weak_ptr<VXKeyboardPluginLink> weak = link;
    for (const char* name : {kVXTransitStartNotification, kVXTransitEndNotification})
        link->observations_.push_back(
            ns::NotificationCenter::defaultCenter().addObserver(name, nullptr, [weak](const ns::Notification&) {
                if (auto self = weak.lock()) self->modeDidChange();
            }));
    return link;
}

namespace {
std::shared_ptr<VXKeyEventMainModelProtocol> documentOf(const std::shared_ptr<VXMainModelProtocol>& model) {
    return std::dynamic_pointer_cast<VXKeyEventMainModelProtocol>(model);
}
}  // namespace

std::optional<std::shared_ptr<VXUIReactionProtocol>> VXKeyboardPluginLink::currentReactionForPluginController(
    VXKeyboardPluginController&) {
    auto document = documentOf(currentMainModel_ ? currentMainModel_() : nullptr);
    return document ? document->reaction() : nullptr;
}

uint64_t VXKeyboardPluginLink::currentMode() const {
    auto document = documentOf(currentMainModel_ ? currentMainModel_() : nullptr);
    auto state = document ? document->appState() : nullptr;
    return state ? state->currentMode() : 0;
}

std::optional<uint64_t> VXKeyboardPluginLink::currentModeForPluginController(VXKeyboardPluginController&) {
    return currentMode();
}

void VXKeyboardPluginLink::modeDidChange() { bridge_->updateMode(currentMode()); }
