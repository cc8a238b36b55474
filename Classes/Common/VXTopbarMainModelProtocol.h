#pragma once

#include <memory>
#include <string>

#include "Platform/VXClasses/VXObject.h"

class VXAppStateService;
class VXHistoryManagerProtocol;
class VXUIReactionProtocol;
class VXUIValidatorProtocol;

// What the top bar reads of its document: the app state it follows, the validator and reaction
// of its commands, the history it shows and the file it names. The document implements it.
class VXTopbarMainModelProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXTopbarMainModelProtocol";
    virtual std::shared_ptr<VXAppStateService> appState() = 0;
    virtual std::shared_ptr<VXUIValidatorProtocol> validator() = 0;
    virtual std::shared_ptr<VXUIReactionProtocol> reaction() = 0;
    // The history the user works in now (a tool's own while it keeps one); the document owns it.
    virtual VXHistoryManagerProtocol* currentHistoryManager() = 0;
    virtual std::string originalImagePath() const = 0;
};
