#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

class VXUIReactionProtocol;

// One message of the console: a user-interface command, a repeated command with a scaled
// value, or a step of an effect parameter.
class VXPluginCommandProtocol {
public:
    virtual ~VXPluginCommandProtocol() = default;
    virtual std::optional<ns::Data> jsonData() const = 0;
    virtual std::optional<std::string> json() const = 0;
    virtual void executeCommand() = 0;
    virtual void executeCommandWithReaction(const std::shared_ptr<VXUIReactionProtocol>& reaction) = 0;

    virtual std::optional<std::string> type() const = 0;
    virtual void setType(const std::optional<std::string>& type) = 0;
    virtual std::optional<std::string> name() const = 0;
    virtual void setName(const std::optional<std::string>& name) = 0;
    virtual std::optional<std::string> identifier() const = 0;
    virtual void setIdentifier(const std::optional<std::string>& identifier) = 0;
    // The step, or the null value when the message has none.
    virtual ns::Value deltaValue() const = 0;
    virtual void setDeltaValue(const ns::Value& deltaValue) = 0;

    virtual std::optional<std::string> reactionID() const = 0;
    virtual std::optional<std::string> effectdentifier() const = 0;
    virtual std::optional<std::string> parameterIdentifier() const = 0;
    virtual double paramCorrectionValue() const = 0;
};
