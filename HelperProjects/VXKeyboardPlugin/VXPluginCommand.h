#pragma once

#include <memory>
#include <optional>
#include <string>

#include "HelperProjects/VXKeyboardPlugin/VXPluginCommandProtocol.h"
#include "Platform/Foundation/Value.h"

// A console message looked up in the command table "KeyboardPluginCommands" (group → name →
// entry) and performed on a document's reaction object. Lives for one message.
class VXPluginCommand : public VXPluginCommandProtocol {
public:
    // An empty command.
    VXPluginCommand() = default;

    // Nothing for no text, text that is not JSON (the parse error is logged) or JSON whose top
    // level is not an object.
    static std::shared_ptr<VXPluginCommand> commandFromJSON(const std::optional<std::string>& json,
                                                            std::shared_ptr<VXUIReactionProtocol> reaction);
    static std::shared_ptr<VXPluginCommand> commandFromJSONData(const std::optional<ns::Data>& data,
                                                                std::shared_ptr<VXUIReactionProtocol> reaction);

    std::optional<ns::Data> jsonData() const override;
    std::optional<std::string> json() const override;
    void executeCommand() override;
    void executeCommandWithReaction(const std::shared_ptr<VXUIReactionProtocol>& reaction) override;

    std::optional<std::string> type() const override { return stringForKey("type"); }
    void setType(const std::optional<std::string>& v) override { setStringForKey("type", v); }
    std::optional<std::string> name() const override { return stringForKey("name"); }
    void setName(const std::optional<std::string>& v) override { setStringForKey("name", v); }
    std::optional<std::string> identifier() const override { return stringForKey("identifier"); }
    void setIdentifier(const std::optional<std::string>& v) override { setStringForKey("identifier", v); }
    ns::Value deltaValue() const override;
    void setDeltaValue(const ns::Value& v) override;

    std::optional<std::string> reactionID() const override { return entryString("reactionID"); }
    std::optional<std::string> effectdentifier() const override { return entryString("effectID"); }
    std::optional<std::string> parameterIdentifier() const override { return entryString("parameterID"); }
    // The entry's factor for a parameter step, as a single-precision number; 1 without one.
    double paramCorrectionValue() const override;
    bool isComand() const;
    // The typed parameter of the message, else the entry's fixed one; null when neither.
    ns::Value commandParameter() const;
    // "commandParameters" converted by the entry's "parameterType"; null when either is missing
    // or the type is unknown.
    ns::Value jsonCommandParameter() const;
    // The command's entry in the table, when the table has one for its group and name.
    std::optional<ns::Dictionary> commandParams() const;

    const ns::Dictionary& mutableCommand() const { return mutableCommand_; }
    std::shared_ptr<VXUIReactionProtocol> reaction() const { return reaction_; }

    // Replaces the table for the rest of the process (tests); nothing stands for no resource.
    static void setCommandTable(std::optional<ns::Dictionary> table);
    // An integer read from text as the command table writes it: leading blanks, a sign, the
    // digits that follow, held to 32 bits; 0 when no digits lead.
    static int32_t intValue(const std::string& text);

private:
    std::optional<std::string> stringForKey(const char* key) const;
    void setStringForKey(const char* key, const std::optional<std::string>& value);
    std::optional<std::string> entryString(const char* key) const;

    ns::Dictionary mutableCommand_;
    std::shared_ptr<VXUIReactionProtocol> reaction_;
};
