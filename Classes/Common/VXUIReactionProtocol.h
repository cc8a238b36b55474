#pragma once

#include <cstdint>
#include <string>

#include "Platform/VXClasses/VXObject.h"

// A document's dispatcher of user-interface commands, by mark.
class VXUIReactionProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXUIReactionProtocol";
    virtual bool reactionMark(int64_t mark) = 0;
};

// A document's answers on whether a command is shown and enabled.
class VXUIValidatorProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXUIValidatorProtocol";
    virtual bool hiddenMark(int64_t mark) = 0;
};

// Turns a control's identifier into its mark; −1 when it has none.
class VXUIMarkResolver {
public:
    virtual ~VXUIMarkResolver() = default;
    virtual int64_t markForIdentifier(const std::string& identifier) = 0;
};
