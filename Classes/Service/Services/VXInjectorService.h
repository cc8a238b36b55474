#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Common/VXMainModelProtocol.h"
#include "VXCore/Services/VXCoreInjectorService.h"

// The application's factory: an interface in, a new object of the class this product uses for it
// out. Its table comes first, group by group; interfaces it does not know go on to the classes
// bound to them in the base injector (a deliberate override, as tests make), then to the engine's
// injector.
class VXInjectorService : public VXCoreInjectorService {
public:
    enum class How { Substituted, Plain, NoResourceName, New, Resolved };
    struct Row {
        std::string group;
        VXProtocol protocol;
        std::string className;
        How how;
    };
    // The table, in the order the groups are asked.
    static const std::vector<Row>& table();

    static std::shared_ptr<VXObject> makeInstanceByProtocol(const VXProtocol& protocol);
    // The engine's parameter road, falling back to this injector's own answer.
    static std::shared_ptr<VXObject> makeInstanceByProtocol(const VXProtocol& protocol, const ns::Dictionary& params) {
        return makeInstanceByProtocolWithParams(protocol, params, &VXInjectorService::makeInstanceByProtocol);
    }
    // The same, and content objects are handed the document.
    static std::shared_ptr<VXObject> makeInstanceByProtocol(const VXProtocol& protocol,
                                                            const std::shared_ptr<VXMainModelProtocol>& mainModel);
    static std::optional<std::string> resolveImplementationClassForProtocol(const VXProtocol& protocol);

    static std::shared_ptr<VXObject> instanceDeepLayer(const VXProtocol& protocol);
    static std::shared_ptr<VXObject> instanceToolbar(const VXProtocol& protocol);
    static std::shared_ptr<VXObject> instanceService(const VXProtocol& protocol);
    static std::shared_ptr<VXObject> instanceModel(const VXProtocol& protocol);
    // The place for a product's extra interfaces; none in this product.
    static std::shared_ptr<VXObject> specialInstanceForProtocol(const VXProtocol&) { return nullptr; }

    template <class P>
    static std::shared_ptr<P> make() {
        return std::dynamic_pointer_cast<P>(makeInstanceByProtocol(protocolOf<P>()));
    }
    template <class P>
    static std::shared_ptr<P> make(const std::shared_ptr<VXMainModelProtocol>& mainModel) {
        return std::dynamic_pointer_cast<P>(makeInstanceByProtocol(protocolOf<P>(), mainModel));
    }

private:
    static std::shared_ptr<VXObject> instanceInGroup(const std::string& group, const VXProtocol& protocol);
};
