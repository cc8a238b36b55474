/*
 * Stands in for what a document's commands reach: the reaction object, the menu validator, a
 * layer's mask, the image processor and the document's own mask hooks. The reaction and the
 * validator are made through the class registry, so their records and scripts are static and
 * shared by all instances; BoundCommandFakes empties them and registers both names. The processor,
 * the document and its masks keep their records in the object instead. A test scripts the answers,
 * runs a command, then reads the recorded calls.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/Document/VXUIValidator/VXUIReaction.h"
#include "Classes/Application/Document/VXUIValidator/VXUIValidator.h"
#include "Classes/Common/VXUIReactionProtocol.h"
#include "Document/DocumentFakes.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPLayerFactory.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"
#include "VXCore/ImageProcessing/VXMaskProtocol.h"

// The document's reaction object, recording the marks and identifiers it is asked to run.
struct RecordingReaction : VXUIReactionProtocol {
    // Static because the registry makes the instance and hands the test no pointer to it. The
    // records outlive the reaction until the next BoundCommandFakes is built, and the layers in
    // `identifiers` stay alive that long too.
    static inline std::vector<int64_t> marks;
    static inline std::vector<std::pair<std::string, std::shared_ptr<VXIPLayer>>> identifiers;
    bool reactionMark(int64_t mark) override {
        marks.push_back(mark);
        return true;
    }
    bool reactionIdentifier(const std::optional<std::string>& identifier, const ns::Value& object) override {
        identifiers.push_back({identifier.value_or(""), object.objectAs<VXIPLayer>()});
        return true;
    }
};

// The validator's answers from scripted sets: everything shown and enabled, titled by a table
// (the mark's number when it has no entry).
struct ScriptedMenuValidator : VXUIValidatorProtocol {
    // With all tables empty each mark is visible, enabled and titled by its number. The sets are
    // independent: a mark in `hidden` still answers as enabled unless it is in `disabled` too.
    static inline std::set<int64_t> hidden, disabled, untitled;
    static inline std::map<int64_t, std::string> titles;
    static inline std::map<int64_t, std::string> keys;
    static void reset() {
        hidden.clear();
        disabled.clear();
        untitled.clear();
        titles.clear();
        keys.clear();
    }
    bool hiddenMark(int64_t m) override { return hidden.count(m); }
    bool hiddenMark(int64_t m, uint64_t) override { return hidden.count(m); }
    bool enabledMark(int64_t m) override { return !disabled.count(m); }
    bool enabledMark(int64_t m, const ns::Value&) override { return !disabled.count(m); }
    bool enabledMark(int64_t m, uint64_t, const ns::Value&) override { return !disabled.count(m); }
    bool changeModeMark(int64_t) override { return false; }
    bool changeModeMark(int64_t, uint64_t) override { return false; }
    std::optional<std::string> titleMark(int64_t m) override { return title(m); }
    std::optional<std::string> titleMarkForMode(int64_t m, uint64_t) override { return title(m); }
    std::optional<std::string> titleMarkWithObject(int64_t m, const ns::Value&) override { return title(m); }
    std::optional<std::string> keyEquivalentMark(int64_t m) override {
        auto it = keys.find(m);
        return it == keys.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    std::optional<std::string> keyEquivalentMark(int64_t m, uint64_t) override { return keyEquivalentMark(m); }
    static std::optional<std::string> title(int64_t m) {
        // `untitled` is asked first and beats the table: with 7 in `untitled` the answer is
        // nullopt even if `titles` has an entry for 7. With 7 in neither, it is "7".
        if (untitled.count(m)) return std::nullopt;
        auto it = titles.find(m);
        return it == titles.end() ? std::to_string(m) : it->second;
    }
};

// A layer's mask editor that records the commands it gets.
struct RecordingMask : VXLayerMaskProtocol {
    // One list for the recorded commands, so a test can check their order as well as their number.
    // Stroke, gradient and brush calls leave no entry.
    std::vector<std::string> calls;
    double density_ = 100, feather_ = 0;
    // The getters below return const references, so they need a member that lives as long as the
    // mask. The callback setters drop their argument, so this stays empty.
    PreviewCallback none;
    std::optional<std::string> noName;
    void updateAtRelativePoint(double, double, double, double, double) override {}
    void generateGradientWithBlend(double, ns::Point, double, bool, bool) override {}
    void generateRadialGradientWithPoint(ns::Point, double, double, double, double, bool, bool) override {}
    void generatePolygon(const imageio::Path&, ns::Size, ns::Rect, const PolygonCallback&) override {}
    void updateMask() override {}
    void updateMaskDeleted(bool d) override { calls.push_back(d ? "deleted" : "undeleted"); }
    void beginStroke() override {}
    void beginStrokeUpdatePreview(bool) override {}
    void endStroke() override {}
    void cancelStroke() override {}
    void clearMaskWithNextDelete(bool d) override { calls.push_back(d ? "clear+delete" : "clear"); }
    void fillMask() override { calls.push_back("fill"); }
    void invertMask() override { calls.push_back("invert"); }
    void applyGradient() override {}
    void finishDrawing() override { calls.push_back("finish"); }
    void setBrushStack(const std::optional<ns::Array>&) override {}
    ns::Array brushStack() const override { return {}; }
    void createBrushController() override {}
    void resetState() override {}
    void applyFeatherAndDensity() override {}
    bool eraseMode() const override { return false; }
    void setEraseMode(bool) override {}
    uint64_t brushMode() const override { return 0; }
    void setBrushMode(uint64_t) override {}
    std::shared_ptr<VXIPLayer> parent() const override { return nullptr; }
    void setParent(const std::weak_ptr<VXIPLayer>&) override {}
    const PreviewCallback& updatePreviewCallback() const override { return none; }
    void setUpdatePreviewCallback(PreviewCallback) override {}
    const PreviewCallback& updateMaskPreviewCallback() const override { return none; }
    void setUpdateMaskPreviewCallback(PreviewCallback) override {}
    const PreviewCallback& updateLowResMaskPreviewCallback() const override { return none; }
    void setUpdateLowResMaskPreviewCallback(PreviewCallback) override {}
    ns::Rect roi() const override { return {}; }
    void setRoi(ns::Rect) override {}
    ns::Size size() const override { return {}; }
    void setSize(ns::Size) override {}
    double density() const override { return density_; }
    void setDensity(double d) override { density_ = d; }
    double feather() const override { return feather_; }
    void setFeather(double f) override { feather_ = f; }
    const std::optional<std::string>& historyMaskName() const override { return noName; }
    bool strokeInProgress() const override { return false; }
    bool paintingStarted() const override { return false; }
};

// A processor with a layer stack of the test's making; its copy and luminosity mask are held
// until the test hands them over.
struct StackProcessor : FakeProcessor {
    std::vector<std::shared_ptr<VXIPLayer>> stack;
    std::shared_ptr<VXIPLayer> active, edited;
    std::set<const VXIPLayer*> readOnly;
    std::vector<std::string> calls;
    ProcessorCopyCompletion pendingCopy;
    std::function<void(std::shared_ptr<VXMaskProtocol>)> pendingMask;

    std::vector<std::shared_ptr<VXIPLayer>> layers() const override { return stack; }
    std::shared_ptr<VXIPLayer> activeLayer() const override { return active; }
    std::shared_ptr<VXIPLayer> editedLayer() const override { return edited; }
    // A null layer is not editable. Others are, unless their address is in `readOnly`; whether the
    // layer is in `stack` is not looked at.
    bool canEditLayer(const std::shared_ptr<VXIPLayer>& l) const override { return l && !readOnly.count(l.get()); }
    void copyMaskFromLayer(const std::shared_ptr<VXIPLayer>& l) override { calls.push_back(l ? "copy" : "copy nil"); }
    void pasteMaskToLayer(const std::shared_ptr<VXIPLayer>& l) override { calls.push_back(l ? "paste" : "paste nil"); }
    void obtainProcessorCopyAndDisableShowMask(bool disable, bool useCache, bool background,
                                               ProcessorCopyCompletion completion, bool sync) override {
        // The digits are disable, useCache, background and sync, in that order: true, false, true,
        // false gives "copy:1010". The colon tells this entry from the plain "copy" of a layer's
        // mask.
        calls.push_back(std::string("copy:") + (disable ? "1" : "0") + (useCache ? "1" : "0") + (background ? "1" : "0") +
                        (sync ? "1" : "0"));
        // Held even when `sync` is true, so the caller's continuation waits for the test. A second
        // request overwrites a completion the test has not yet taken.
        pendingCopy = std::move(completion);
    }
    void obtainProcessorLuminosityMask(std::function<void(std::shared_ptr<VXMaskProtocol>)> completion) override {
        calls.push_back("luminosity");
        pendingMask = std::move(completion);
    }
};

// A document whose masks are recording masks, and whose mask applications are recorded and
// finished at once.
struct CommandDocument : VXDocument {
    std::map<const VXIPLayer*, std::shared_ptr<RecordingMask>> masks;
    std::vector<std::pair<const VXIPLayer*, bool>> applied;  // layer, with a mask
    std::shared_ptr<VXLayerMaskProtocol> maskOfLayer(const std::shared_ptr<VXIPLayer>& layer) override {
        if (!layer) return nullptr;
        // `[]` adds a null entry on the first request, and the reference lets the next line fill
        // it. Later requests for the layer then return the same mask, so its calls add up in one
        // list.
        auto& m = masks[layer.get()];
        if (!m) m = std::make_shared<RecordingMask>();
        return m;
    }
    std::shared_ptr<RecordingMask> mask(const std::shared_ptr<VXIPLayer>& layer) {
        // The cast holds because `maskOfLayer` above makes nothing but RecordingMask. Asking for a
        // mask here also creates it if no command has yet.
        return std::static_pointer_cast<RecordingMask>(maskOfLayer(layer));
    }
    void applyMaskToLayer(const std::shared_ptr<VXIPLayer>& layer, const std::shared_ptr<VXMaskProtocol>& m,
                          std::function<void()> callback) override {
        // Keeps whether a mask came, not the mask itself: {layer, false} is a call that passed
        // none. The callback runs before this returns, inside the caller's own call.
        applied.push_back({layer.get(), bool(m)});
        if (callback) callback();
    }
    using VXDocument::currentWindow;
};

// Puts the recording reaction and the scripted validator in place of the document's own for the
// life of the object (the injector makes those two by class name).
struct BoundCommandFakes {
    // The static records may hold entries from an earlier test, so they are emptied first. Script
    // the validator after this object is built, or the script is wiped.
    BoundCommandFakes() {
        RecordingReaction::marks.clear();
        RecordingReaction::identifiers.clear();
        ScriptedMenuValidator::reset();
        VXClassRegistry::registerClass("VXUIReaction", [] { return std::make_shared<RecordingReaction>(); });
        VXClassRegistry::registerClass("VXUIValidator", [] { return std::make_shared<ScriptedMenuValidator>(); });
    }
    ~BoundCommandFakes() { restoreReaction(); restoreValidator(); }
    // Uses no member state, so a test can bring back the real reaction while the validator stays
    // scripted. The destructor later registers the same class again.
    static void restoreReaction() {
        VXClassRegistry::registerClass("VXUIReaction", [] { return std::make_shared<VXUIReaction>(); });
    }
    static void restoreValidator() {
        VXClassRegistry::registerClass("VXUIValidator", [] { return std::make_shared<VXUIValidator>(); });
    }
};
