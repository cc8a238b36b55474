#pragma once

#include <memory>

#include "Platform/VXClasses/VXObject.h"

class VXHistoryManagerProtocol;
class VXUIReactionProtocol;

// What the history popover needs of a document: its history and its command reaction.
class VXHistoryPopoverMainModelProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXHistoryPopoverMainModelProtocol";
    virtual VXHistoryManagerProtocol* currentHistoryManager() = 0;
    virtual std::shared_ptr<VXUIReactionProtocol> reaction() = 0;
};
