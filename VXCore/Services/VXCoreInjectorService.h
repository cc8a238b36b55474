#pragma once

#include <memory>

#include "Platform/Foundation/Value.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "Platform/VXClasses/VXObject.h"

// Keys of the parameters of makeInstanceByProtocol(protocol, params).
extern const char* const kVXInjectorVexaImageUrlKey;  // "VXVexaImageUrl": the file URL of the image to open
extern const char* const kVXInjectorNSImageKey;       // "NSImageKey": a platform image

// The framework's injector: the engine and model objects the application asks for by
// interface. Every object is new and the caller's, except the shared layer settings. The
// application's injector extends it; its own table then comes first.
class VXCoreInjectorService : public VXBaseInjectorService {
public:
    using Maker = std::shared_ptr<VXObject> (*)(const VXProtocol& protocol);

    static std::shared_ptr<VXObject> makeInstanceByProtocol(const VXProtocol& protocol);
    // The processor interfaces open the image named under "VXVexaImageUrl" (without it, the
    // plain object of the interface), and the image interface wraps the platform image under
    // "NSImageKey"; any other interface gives nothing.
    static std::shared_ptr<VXObject> makeInstanceByProtocol(const VXProtocol& protocol, const ns::Dictionary& params) {
        return makeInstanceByProtocolWithParams(protocol, params, &VXCoreInjectorService::makeInstanceByProtocol);
    }

    template <class P>
    static std::shared_ptr<P> make() {
        return std::dynamic_pointer_cast<P>(makeInstanceByProtocol(protocolOf<P>()));
    }

protected:
    // The fallback without parameters goes to `receiver`, so that an extending injector's table
    // answers there too.
    static std::shared_ptr<VXObject> makeInstanceByProtocolWithParams(const VXProtocol& protocol,
                                                                      const ns::Dictionary& params, Maker receiver);
};
