#pragma once

#include <memory>

#include "Platform/VXClasses/VXObject.h"

class VXAppStateService;
class VXHistoryManagerProtocol;
class VXUIReactionProtocol;

// What the touch bar reads of its document: the app state it follows, the reaction of its
// commands and the history its undo button follows. The document implements it.
class VXTouchBarMainModelProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXTouchBarMainModelProtocol";
    virtual std::shared_ptr<VXAppStateService> appState() = 0;
    virtual std::shared_ptr<VXUIReactionProtocol> reaction() = 0;
    // The history the user works in now (a tool's own while it keeps one); the document owns it.
    virtual VXHistoryManagerProtocol* currentHistoryManager() = 0;
};
