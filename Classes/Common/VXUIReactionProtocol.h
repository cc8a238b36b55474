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
    // The command of an identifier with its object; false when nothing was performed.
    virtual bool reactionIdentifier(const std::optional<std::string>&, const ns::Value&) { return false; }
    // A step of a parameter of the active layer; false when the parameter is not there.
    virtual bool reactionEffectIdentifier(const std::string&, const std::string&, double) { return false; }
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
