/*
 * Turns a protocol name into a new object by way of a fixed table and, failing that, the two
 * parent injectors. makeInstanceByProtocol asks the four table groups in turn, then
 * specialInstanceForProtocol, then the base and the core injector, and returns the first object
 * that is not null. The How of a row decides whether its class is built directly, through
 * VXProperClass, or under a name looked up at call time.
 */
#include "Classes/Service/Services/VXInjectorService.h"

#include "Classes/Common/NSObject+ProperClass.h"
#include "Classes/Common/VXContentProtocol.h"

// The rows are built once, on the first call, and shared by reference afterwards. Classes are
// named by strings, so the compiler does not catch a misspelt one. Within a group the first row
// for a protocol wins, and a second one would never be reached.
const std::vector<VXInjectorService::Row>& VXInjectorService::table() {
    using H = How;
    static const std::vector<Row> rows = {
        {"deep layer", "VXMainProtocol", "VXMainViewController", H::Substituted},
        {"deep layer", "VXTopbarProtocol", "VXTopbarViewController", H::Substituted},
        {"deep layer", "VXOptionSegmentProtocol", "VXOptionSegmentViewController", H::Substituted},
        {"deep layer", "VXToolbarProtocol", "VXToolbarViewController", H::Plain},
        {"deep layer", "VXPreviewProtocol", "VXPreviewViewController", H::Plain},
        {"deep layer", "VXPresetViewProtocol", "VXPresetViewController", H::Plain},
        {"deep layer", "VXNavigationToolProtocol", "VXNavigationToolViewController", H::Plain},
        {"deep layer", "VXImageInfoProtocol", "VXInfoViewController", H::Substituted},
        {"deep layer", "VXOpenImageControllerProtocol", "VXOpenImageController", H::Substituted},
        {"deep layer", "VXAdjustSavePresetProtocol", "VXSaveAsPresetViewController", H::Substituted},
        {"deep layer", "VXOnboardingViewControllerProtocol", "", H::Resolved},
        {"toolbar", "VXToolbarHeaderProtocol", "VXAdjustHeaderViewController", H::Substituted},
        {"toolbar", "VXHistogramProtocol", "VXHistogramViewController", H::NoResourceName},
        {"toolbar", "VXLayerListProtocol", "VXLayerListViewController", H::Substituted},
        {"toolbar", "VXAdjustListProtocol", "VXAdjustListViewController", H::Substituted},
        {"toolbar", "VXLayersListHeaderProtocol", "VXLayersListHeaderController", H::NoResourceName},
        {"toolbar", "VXWorkspaceSelectionProtocol", "VXWorkspaceSelectionController", H::Substituted},
        {"toolbar", "VXAdjustListHeaderProtocol", "VXAdjustListHeaderController", H::Substituted},
        {"toolbar", "VXHeaderToolsProtocol", "VXHeaderToolsController", H::Substituted},
        {"service", "VXAppStateProtocol", "VXAppStateService", H::Substituted},
        {"service", "VXUIValidatorProtocol", "VXUIValidator", H::New},
        {"service", "VXUIReactionProtocol", "VXUIReaction", H::New},
        {"model", "VXMainModelProtocol", "VXDocument", H::Substituted},
        {"model", "VXPresetViewModelProtocol", "VXPresetViewModel", H::New},
    };
    return rows;
}

// Null means either that the group has no row for the protocol or that creating the object gave
// null. The callers cannot tell the two apart and go on to the next source in both cases.
std::shared_ptr<VXObject> VXInjectorService::instanceInGroup(const std::string& group, const VXProtocol& protocol) {
    for (const Row& row : table()) {
        if (row.group != group || row.protocol != protocol) continue;
        switch (row.how) {
            case How::Substituted: return VXProperClass::newInstance(row.className);
            // The row has no class name of its own. The name lookup asks the base injector first,
            // so here a base binding beats the built-in class, while for the other rows the table
            // beats the base.
            case How::Resolved: {
                const auto name = resolveImplementationClassForProtocol(protocol);
                return name ? VXClassRegistry::makeInstance(*name) : nullptr;
            }
            // Made as the class itself: no product class takes its place.
            case How::Plain:
            case How::NoResourceName:
            case How::New: return VXClassRegistry::makeInstance(row.className);
        }
    }
    return nullptr;
}

std::shared_ptr<VXObject> VXInjectorService::instanceDeepLayer(const VXProtocol& p) { return instanceInGroup("deep layer", p); }
std::shared_ptr<VXObject> VXInjectorService::instanceToolbar(const VXProtocol& p) { return instanceInGroup("toolbar", p); }
std::shared_ptr<VXObject> VXInjectorService::instanceService(const VXProtocol& p) { return instanceInGroup("service", p); }
std::shared_ptr<VXObject> VXInjectorService::instanceModel(const VXProtocol& p) { return instanceInGroup("model", p); }

// For VXHistogramProtocol the deep layer gives null, the toolbar row matches, and the later
// sources are not asked.
std::shared_ptr<VXObject> VXInjectorService::makeInstanceByProtocol(const VXProtocol& protocol) {
    if (auto o = instanceDeepLayer(protocol)) return o;
    if (auto o = instanceToolbar(protocol)) return o;
    if (auto o = instanceService(protocol)) return o;
    if (auto o = instanceModel(protocol)) return o;
    if (auto o = specialInstanceForProtocol(protocol)) return o;
    if (auto o = VXBaseInjectorService::makeInstanceByProtocol(protocol)) return o;
    return VXCoreInjectorService::makeInstanceByProtocol(protocol);
}

std::shared_ptr<VXObject> VXInjectorService::makeInstanceByProtocol(const VXProtocol& protocol,
                                                                    const std::shared_ptr<VXMainModelProtocol>& mainModel) {
    auto object = makeInstanceByProtocol(protocol);
    // The cast gives null for a null object as well as for one that is not content, so either is
    // returned without a document.
    if (auto content = std::dynamic_pointer_cast<VXContentProtocol>(object)) content->setMainModel(mainModel);
    return object;
}

// The table is not consulted: VXMainProtocol without a base binding gives nullopt, although it has
// a row.
std::optional<std::string> VXInjectorService::resolveImplementationClassForProtocol(const VXProtocol& protocol) {
    if (auto name = VXBaseInjectorService::resolveImplementationClassForProtocol(protocol)) return name;
    if (protocol == "VXOnboardingViewControllerProtocol") return std::string("VXOnboardTourViewController");
    return std::nullopt;
}
