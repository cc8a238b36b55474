/*
 * Lets callers ask about a command by its numeric mark, either for a given mode or for the current
 * one. The shorter overloads fill in the current mode or an empty object, and enabledMark draws on
 * the validate methods for mask and brush marks. All answers rest on the model handed to
 * setMainModel, which is held weakly.
 */
#pragma once

#include <memory>

#include "Classes/Common/VXContentProtocol.h"
#include "Classes/Common/VXUIReactionProtocol.h"

class VXAppStateService;
class VXIPLayer;
class VXMainModelProtocol;
class VXUIValidatorMainModelProtocol;

// The document's answers for its commands: the rules of the current mode first, then, for a few
// marks, the document's own state, which can only narrow "enabled". Reads the document afresh on
// every question.
class VXUIValidator : public VXUIValidatorProtocol, public VXContentProtocol {
public:
    // Replaces both weak pointers together, so they refer to the same model; passing null clears
    // them.
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) override;
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return mainModel_.lock(); }
    // Null when no usable document is set or it has been destroyed.
    std::shared_ptr<VXAppStateService> appState() const;

    bool hiddenMark(int64_t mark) override;
    bool hiddenMark(int64_t mark, uint64_t mode) override;
    bool enabledMark(int64_t mark) override;
    bool enabledMark(int64_t mark, const ns::Value& object) override;
    // The full form, to which the two shorter overloads forward.
    bool enabledMark(int64_t mark, uint64_t mode, const ns::Value& object) override;
    bool changeModeMark(int64_t mark) override;
    bool changeModeMark(int64_t mark, uint64_t mode) override;
    std::optional<std::string> titleMark(int64_t mark) override;
    std::optional<std::string> titleMarkForMode(int64_t mark, uint64_t mode) override;
    std::optional<std::string> titleMarkWithObject(int64_t mark, const ns::Value& object) override;
    std::optional<std::string> keyEquivalentMark(int64_t mark) override;
    std::optional<std::string> keyEquivalentMark(int64_t mark, uint64_t mode) override;

    // The validate methods check only document and layer state; the mode's rules are applied by
    // enabledMark before it calls them.
    bool validateVXUIIdMaskEnableWithObject(const ns::Value& object);
    bool validateVXUIIdMaskClearWithObject(const ns::Value& object);
    bool validateVXUIIdMaskCopyWithObject(const ns::Value& object);
    bool validateVXUIIdMaskPasteWithObject(const ns::Value& object);
    bool validateVXUIIdMaskDeleteWithObject(const ns::Value& object);
    bool validateVXUIIdBrushSizeInc();
    bool validateVXUIIdBrushSizeDec();
    bool validateVXUIIdBrushSoftInc();
    bool validateVXUIIdBrushSoftDec();
    static bool isDodgeBurnLayer(const std::shared_ptr<VXIPLayer>& layer);

private:
    // Callers keep the returned pointer in a local and test it, which holds the document alive for
    // the length of the check.
    std::shared_ptr<VXUIValidatorMainModelProtocol> document() const { return document_.lock(); }
    uint64_t currentMode() const;
    bool maskRule(const ns::Value& object);
    // Weak, so the validator does not prolong the document's life.
    std::weak_ptr<VXMainModelProtocol> mainModel_;
    // The same object seen through the validator's protocol, kept so that the cast is done once
    // per model.
    std::weak_ptr<VXUIValidatorMainModelProtocol> document_;
};
