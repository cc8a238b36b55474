#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Classes/Common/VXContentProtocol.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Platform/Foundation/Geometry.h"

class VXAppStateService;
class VXUIReactionMainModelProtocol;

// Posted by the reaction with the app state as object when a key or the console picks a preset
// by its place in the bar (user info kVXNotificationPresetIndex) or a group by its identifier
// (kVXNotificationPresetGroupID); the presets bar does the choosing.
inline constexpr const char* VXKeySelectPresetByIndexNotification = "VXKeySelectPresetByIndexNotification";
inline constexpr const char* VXKeySelectPresetGroupByIDNotification = "VXKeySelectPresetGroupByIDNotification";

// Performs the command behind a mark for the document: the mark's mode-change rule first, then,
// unless forced, a disabled mark is swallowed (answered as handled), else the command runs.
// Answers NO for no mark and for marks whose elements act on their own.
class VXUIReaction : public VXUIReactionProtocol, public VXContentProtocol {
public:
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) override;
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return mainModel_.lock(); }
    std::shared_ptr<VXAppStateService> appState() const;

    bool reactionMark(int64_t mark, uint64_t mode, bool force, const ns::Value& object);
    bool reactionMark(int64_t mark, uint64_t mode, bool force) { return reactionMark(mark, mode, force, ns::Value()); }
    bool reactionMark(int64_t mark) override;
    bool reactionMark(int64_t mark, const ns::Value& object);
    bool forceReactionMark(int64_t mark);
    bool reactionIdentifier(const std::optional<std::string>& identifier, uint64_t mode, bool force,
                            const ns::Value& object);
    bool reactionIdentifier(const std::optional<std::string>& identifier);
    bool reactionIdentifier(const std::optional<std::string>& identifier, const ns::Value& object) override;
    bool forceReactionIdentifier(const std::optional<std::string>& identifier);

    bool reactionEffectIdentifier(const std::string& effectIdentifier, const std::string& parameterIdentifier,
                                  double deltaValue) override;
    bool reactionResetParameter(const std::string& parameterIdentifier, const std::string& effectIdentifier);
    void reactionChangeTabParameter(const std::optional<std::string>& tabName,
                                    const std::optional<std::string>& effectIdentifier);
    void reactionChangeModeForMode(uint64_t mode);
    void reactionChangeBrushSize(uint64_t mode, double step);
    void reactionChangeBrushSoftnes(uint64_t mode, double step);
    void reactionVXUIIdChangeBrushOpacityWithStep(double step);
    void reactionVXUIIdBrushReset(uint64_t mode);
    void reactionCropRectChange(ns::Rect delta);
    void reactionCropRotateChange(double delta);
    void reactionSetCropRotationAngle(double angle);
    void reactionCropAspectRatio(ns::Size ratio);
    void reactionResetCropSize();
    void reactionVXUIIdChangeFilterCatalogVisibility(const ns::Value& object);
    void reactionVXUIIdAddBracketItemImageLayer(const ns::Value& object);
    void reactionVXUIIdToggleFullScreenPreview();
    void reactionVXUIIdDodgeBurnLightenDarken();

    // The smallest side a crop keeps.
    static constexpr double kMinimumCropSide = 50;

private:
    std::shared_ptr<VXUIReactionMainModelProtocol> document() const { return document_.lock(); }
    // False when the mark has no command here.
    bool perform(int64_t mark, uint64_t mode, bool force, const ns::Value& object);
    void postCropChange();
    std::weak_ptr<VXMainModelProtocol> mainModel_;
    std::weak_ptr<VXUIReactionMainModelProtocol> document_;
};
