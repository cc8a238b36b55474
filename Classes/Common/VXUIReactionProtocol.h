#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

#include "Platform/VXClasses/VXObject.h"

// A document's dispatcher of user-interface commands, by mark.
class VXUIReactionProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXUIReactionProtocol";
    virtual bool reactionMark(int64_t mark) = 0;
};

// A document's answers on whether a command is shown and enabled, how it is titled and which
// key it bears; the short forms ask in the current mode. Nothing for title or key keeps the
// element's own.
class VXUIValidatorProtocol : public virtual VXObject {
public:
    static constexpr const char* protocolName = "VXUIValidatorProtocol";
    virtual bool hiddenMark(int64_t mark) = 0;
    virtual bool hiddenMark(int64_t mark, uint64_t mode) = 0;
    virtual bool enabledMark(int64_t mark) = 0;
    virtual bool enabledMark(int64_t mark, const ns::Value& object) = 0;
    virtual bool enabledMark(int64_t mark, uint64_t mode, const ns::Value& object) = 0;
    virtual bool changeModeMark(int64_t mark) = 0;
    virtual bool changeModeMark(int64_t mark, uint64_t mode) = 0;
    virtual std::optional<std::string> titleMark(int64_t mark) = 0;
    virtual std::optional<std::string> titleMarkForMode(int64_t mark, uint64_t mode) = 0;
    virtual std::optional<std::string> titleMarkWithObject(int64_t mark, const ns::Value& object) = 0;
    virtual std::optional<std::string> keyEquivalentMark(int64_t mark) = 0;
    virtual std::optional<std::string> keyEquivalentMark(int64_t mark, uint64_t mode) = 0;
};

// Turns a control's identifier into its mark; −1 when it has none.
class VXUIMarkResolver {
public:
    virtual ~VXUIMarkResolver() = default;
    virtual int64_t markForIdentifier(const std::string& identifier) = 0;
};
