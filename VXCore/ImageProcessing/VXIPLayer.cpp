/*
 * Keeps each node of a layer tree in step with its library layer, its parent and the listeners on
 * the main queue. A typical setter goes through change(), which registers history, drops cached
 * state, stores the value, hands the library its part on the processing queue and then sends the
 * notices. Changes climb through tellParent into the parent's childDidChangeState, which drops
 * that layer's cached state, and often its preset, before passing them on. The queue and the
 * history manager are found through the parent chain, so a layer without a parent registers no
 * history and runs library jobs at once. Sublayers are added through insertSublayer, which gives
 * them processor, parent and level before they enter the list.
 */
#include "VXCore/ImageProcessing/VXIPLayer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <vexa/layers/AdjustmentLayer.h>
#include <vexa/layers/BaseLayer.h>
#include <vexa/layers/BlendModes.h>
#include <vexa/processor/ImageProcessor.h>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/Path.h"
#include "Platform/VXClasses/NSArray+VXAdditions.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "VXCore/ImageProcessing/VXBlendMode.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer+Additional.h"
#include "VXCore/ImageProcessing/VXLayerMaskProtocol.h"
#include "VXCore/Model/Entities/VXLayerState.h"
#include "VXCore/ImageProcessing/VXImageProcessorProtocol.h"
#include "VXCore/ImageProcessing/VXLayerStateModelProtocol.h"
#include "VXCore/ImageProcessing/VXWorkspaceModelProtocol.h"

const char* const VXLayerDidChangeSublayersNotification = "VXLayerDidChangeSublayersNotification";
const char* const VXEffectListDidChangeSublayersNotification = "VXEffectListDidChangeSublayersNotification";
const char* const kVXImageLayerPositionDidChange = "kVXImageLayerPositionDidChange";
const char* const kVXImageLayerEnableStateDidChange = "kVXImageLayerEnableStateDidChange";
const char* const kVXImageLayerAmountDidChange = "kVXImageLayerAmountDidChange";
const char* const kVXImageLayerEffectsAmountDidChange = "kVXImageLayerEffectsAmountDidChange";
const char* const kVXImageLayerBlendModeDidChange = "kVXImageLayerBlendModeDidChange";
const char* const kVXLayerDidChangeNameNotification = "kVXLayerDidChangeNameNotification";
const char* const VXLayerWorkspaceDidChangeNotification = "VXLayerWorkspaceDidChangeNotification";
const char* const VXLayerPresetDidSet = "VXLayerPresetDidSet";
const char* const VXLayerPresetDidReset = "VXLayerPresetDidReset";
const char* const kVXLayerEffectDidChanged = "kVXLayerEffectDidChanged";
const char* const kVXLayerMaskDidChangeNotification = "kVXLayerMaskDidChangeNotification";

const char* const VXAddedSublayersIndexes = "VXAddedSublayersIndexes";
// For a removal these are positions in the list as it was before; for a move it is the
// destination.
const char* const VXSublayersIndexes = "VXSublayersIndexes";
const char* const kVXSublayerRemoveKey = "Remove";
// removeLayer sends its one layer under this key, while a bulk removal sends an array under
// kVXModifyedLayers.
const char* const kVXModifyedLayer = "kVXModifyedLayer";
const char* const kVXModifyedLayers = "kVXModifyedLayers";
const char* const kVXBlendModeUserInfoKey = "blend";
const char* const kVXAdjustmentLayerUserInfoKey = "adjustment layer";
const char* const kVXLayerMaskDeleted = "kVXLayerMaskDeleted";
const char* const kVXLensTransformDidChanged = "kVXLensTransformDidChanged";

const char* const kVXDevelopAdjustmentLayerIdentifier = "DevelopAdjustmentLayer";
const char* const kVXDodgeBurnAdjustmentLayerIdentifier = "DodgeBurnAdjustmentLayer";
const char* const kVXDodgeBurnOverlayLayerIdentifier = "DodgeBurnOverlayLayer";

namespace {

// An index set travels as a sorted array of integers.
ns::Value indexSet(std::vector<std::size_t> indexes) {
    // unique drops only neighbouring repeats, so the sort has to come first: 3, 1, 3 becomes 1, 3.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    ns::Array out;
    for (std::size_t i : indexes) out.emplace_back(uint64_t(i));
    return out;
}

// The number of a history text; NaN and values beyond 32 bits have no defined conversion.
int32_t historyNumber(double x) {
    // NaN is tested first because clamp would hand it through. A value such as 3e9 ends as
    // 2147483647.
    if (std::isnan(x)) return 0;
    return int32_t(std::clamp(x, -2147483648.0, 2147483647.0));
}

// The sign comes from the exact value and the digits from the percentage, so 0.004 cut to 0
// percent reads "+0", while -0.25 reads "-25".
std::string signedPercent(double value, int32_t percent) {
    return (value > 0 ? "+" : "") + std::to_string(percent);
}

// For the first three keys mere presence counts, not the value: a layer being switched off, which
// sends false, keeps the preset too. Only the do-not-reset key has to be true.
bool keepsPreset(const ns::Dictionary& info) {
    for (const char* key : {kVXLayerMaskDidChangeNotification, kVXImageLayerEnableStateDidChange, kVXLensTransformDidChanged})
        if (ns::find(info, key)) return true;
    const ns::Value* doNotReset = ns::find(info, kVXParameterDoNotResetKey);
    return doNotReset && doNotReset->boolValue();
}

}  // namespace

// Methods that use weak_from_this need the layer to be held by a shared_ptr, so none of them can
// do their work from inside this constructor.
VXIPLayer::VXIPLayer(std::shared_ptr<vexa::BaseLayer> cppLayer)
    : cppLayer_(std::move(cppLayer)), layerUUID_(VXStringAdditions::uuidString()) {}

std::shared_ptr<VXIPLayer> VXIPLayer::initWithDefaultSettings() {
    return make<VXIPLayer>(std::make_shared<vexa::AdjustmentLayer>());
}

VXIPLayer::~VXIPLayer() {
    // Sublayers are shared and may outlive this layer, so they are told to let go of the
    // processor. Their link to the parent is weak and expires by itself.
    if (subLayers_)
        for (const auto& sub : *subLayers_)
            if (sub) sub->setProcessor(nullptr);
}

// Tree.

void VXIPLayer::setParent(const std::weak_ptr<VXParentLayerProtocol>& parent) {
    // Parents are compared by the objects they lock to, so an expired parent and no parent count
    // as the same and nothing further happens.
    const auto current = parent_.lock();
    const auto next = parent.lock();
    if (current == next) return;
    const auto currentManager = current ? current->historyManager() : nullptr;
    if (!historyTextureName_.empty() && currentManager) {
        const auto nextManager = next ? next->historyManager() : nullptr;
        bool kept = false;
        if (nextManager && ns::path::isPlainFileName(historyTextureName_)) {
            const std::string from = ns::path::appendingPathComponent(currentManager->resourcesPath(), historyTextureName_);
            const std::string to = ns::path::appendingPathComponent(nextManager->resourcesPath(), historyTextureName_);
            // Within one history the file is already where it belongs.
            kept = from == to || ns::FileManager::defaultManager().copyItemAtPath(from, to);
        }
        // Reached when there is no new history, the name is not a plain file name or the copy
        // failed. Clearing the name keeps the layer from pointing at a file that its new history
        // does not have.
        if (!kept) historyTextureName_.clear();
    }
    parent_ = parent;
    // Earlier steps of the new history keep the picture.
    saveImageOrTexture();
}

// Looks at the direct parent only and gives null when that parent is not a processor; it does not
// climb the tree.
std::shared_ptr<VXImageProcessorProtocol> VXIPLayer::parentProcessor() const {
    return std::dynamic_pointer_cast<VXImageProcessorProtocol>(parent());
}

// Climbs from the argument, not from this layer. In a chain where A holds B and B holds C, A
// answers true for C, but C answers false for A. The climb ends at the first parent that is not a
// layer.
bool VXIPLayer::isEqualToLayerOrItsAncestors(const VXIPLayer& layer) const {
    if (&layer == this) return true;
    const auto above = std::dynamic_pointer_cast<VXIPLayer>(layer.parent());
    return above && isEqualToLayerOrItsAncestors(*above);
}

// Lists the subtree depth first, each layer ahead of its sublayers and this layer at the front. If
// A holds B and D, and B holds C, the result is A, B, C, D.
VXIPLayer::Layers VXIPLayer::vexaWaySublayers() {
    Layers out{shared_from_this()};
    for (const auto& sub : mutableSubLayers()) {
        const auto below = sub->vexaWaySublayers();
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

// Counts descendants at all depths without the layer itself, so for A holding B and D, with C
// inside B, it gives 3, one less than the list from vexaWaySublayers.
std::size_t VXIPLayer::cppSublayersCount() const {
    if (!subLayers_) return 0;
    std::size_t count = subLayers_->size();
    for (const auto& sub : *subLayers_) count += sub->cppSublayersCount();
    return count;
}

void VXIPLayer::reset() {
    if (obtainMaskPreviewOperation_) obtainMaskPreviewOperation_->cancel();
    obtainMaskPreviewOperation_.reset();
    // The processor is released on the processing queue because jobs there, such as the one in
    // moveLayer, read processor_.
    performWithSelf([](VXIPLayer& self) { self.processor_.reset(); });
    for (const auto& sub : mutableSubLayers()) sub->reset();
}

ns::Rect VXIPLayer::layerRect() const {
    if (isAdjustmentLayer_) return {};
    return ns::Rect(0, 0, width_, height_);
}

// The field changes at once and the library layer later on the queue. Sublayers are not touched
// here; they get their levels when insertSublayer has them inserted again.
void VXIPLayer::setLevel(std::size_t level) {
    level_ = level;
    performWithSelf([level](VXIPLayer& self) {
        if (self.cppLayer_) self.cppLayer_->setLevel(level);
    });
}

// Queue.

void VXIPLayer::performOnParentProcessingQueueBlock(std::function<void()> block, bool sync) {
    // Without a queue, or when already on it, the block runs in place; waiting on the queue from
    // inside it could wait forever. With sync false the block may outlive the caller, so it must
    // not refer to the caller's locals.
    const auto queue = parentProcessingQueue();
    if (!queue || queue->isCurrent()) {
        block();
        return;
    }
    auto operation = ns::BlockOperation::create(std::move(block));
    if (sync) queue->performAndWait(operation);
    else queue->addOperation(operation);
}

// The job holds a weak pointer, so a queued job does not keep the layer alive and is dropped
// without notice if the layer has gone. Since the call does not wait for the queue, values the job
// needs are captured by copy.
void VXIPLayer::performWithSelf(std::function<void(VXIPLayer&)> job) {
    std::weak_ptr<VXIPLayer> weak = weak_from_this();
    performOnParentProcessingQueueBlock(
        [weak, job = std::move(job)] {
            if (const auto self = weak.lock()) job(*self);
        },
        false);
}

// The parent side.

void VXIPLayer::childWillChangeState(const void* child, const ns::Dictionary& info) {
    // The original child is passed on unchanged, whereas childDidChangeState and childInvalidated
    // name this layer as the sender to the next parent.
    if (const auto p = parent()) p->childWillChangeState(child, info);
}

// The info climbs unchanged and each layer on the way judges it with keepsPreset. An opacity
// change deep in the tree therefore clears the presets of the layers above it, while an enable
// change leaves them and drops only their cached state.
void VXIPLayer::childDidChangeState(const void* child, const ns::Dictionary& info) {
    if (keepsPreset(info)) {
        // Only this layer's own mask may change hasMask_. A mask change in a sublayer arrives with
        // the sublayer as child, so it fails this comparison.
        if (mask_ && child == static_cast<const void*>(mask_.get())) {
            const ns::Value* deleted = ns::find(info, kVXLayerMaskDeleted);
            hasMask_ = !(deleted && deleted->boolValue());
        }
        resetState(false);
    } else {
        resetState(true);
    }
    tellParent(info);
    const ns::Value* type = ns::find(info, kVXChangeTypeStateInfoKey);
    const std::string kind = type ? type->stringValue() : std::string();
    if (kind == kVXParameterStateInfoType || kind == kVXImageLayerAmountDidChange)
        // Presets and automatic adjustments change parameters on the processing queue; the
        // panels' models that hear this live on the main thread.
        ns::MainQueue::postNotification(kVXLayerEffectDidChanged, this);
}

void VXIPLayer::childInvalidated(const void*) {
    if (const auto p = parent()) p->childInvalidated(this);
}

// Asks parent after parent until one that is not a plain layer answers. A break in the chain gives
// null, and performOnParentProcessingQueueBlock then runs its block in place.
std::shared_ptr<ns::OperationQueue> VXIPLayer::parentProcessingQueue() const {
    const auto p = parent();
    return p ? p->parentProcessingQueue() : nullptr;
}

std::shared_ptr<VXHistoryManagerProtocol> VXIPLayer::historyManager() const {
    const auto p = parent();
    return p ? p->historyManager() : nullptr;
}

// Puts the nearest name first: a layer "Glow" inside "Portrait" gives "Glow Portrait". A layer
// whose effect list was never created answers with an empty string even when it has a name; an
// empty list is enough to get one.
std::string VXIPLayer::fullName() const {
    if (!effects_) return {};
    const auto p = parent();
    const std::string above = p ? p->fullName() : std::string();
    if (above.empty()) return name_;
    if (!name_.empty()) return name_ + " " + above;
    return above;
}

void VXIPLayer::registerHistory(const std::string& actionName, const std::optional<ns::Value>& additionalInfo) {
    const auto manager = historyManager();
    if (!manager) return;
    if (additionalInfo)
        manager->registerHistoryWithActionName(actionName, *additionalInfo);
    else
        manager->registerHistoryWithActionName(actionName);
}

// The order matters to those who listen: history is registered before the value changes, and the
// notices go out after it is stored, so a listener reads the new value. The library job is queued
// and may still be pending by then. parentFirst decides whether the parent hears of the change
// before or after the posted notice.
void VXIPLayer::change(const Change& c, const std::function<void()>& store, std::function<void(VXIPLayer&)> library) {
    if (!c.action.empty()) registerHistory(c.action, c.actionInfo);
    if (c.cache == Change::Cache::Drop) resetState(false);
    if (c.cache == Change::Cache::DropWithPreset) resetState(true);
    if (store) store();
    if (library) performWithSelf(std::move(library));
    // The key serves twice, as the kind of change and, when there is a value, as an entry of its
    // own. Switching a layer off sends the enable key with false, and that entry is what
    // keepsPreset finds in the parent.
    ns::Dictionary info{{kVXChangeTypeStateInfoKey, c.key}};
    if (c.value) info[c.key] = *c.value;
    if (c.tellParent && c.parentFirst) tellParent(info);
    post(c.key, c.noticeInfo);
    if (c.tellParent && !c.parentFirst) tellParent(info);
}

void VXIPLayer::tellParent(const ns::Dictionary& info) {
    if (const auto p = parent()) p->childDidChangeState(this, info);
}

void VXIPLayer::post(const char* name, const ns::Dictionary& userInfo) const {
    ns::MainQueue::postNotification(name, this, userInfo);
}

// Gives an empty value when no shared_ptr owns the layer, where shared_from_this would throw.
ns::Value VXIPLayer::selfValue() const {
    auto self = std::const_pointer_cast<VXIPLayer>(weak_from_this().lock());
    return self ? ns::Value::object(std::move(self)) : ns::Value();
}

// Cached state.

std::shared_ptr<VXLayerStateModelProtocol> VXIPLayer::state() {
    // Built on the first request and kept until something drops it, so a setter that changes what
    // the state describes has to drop it or old values are served.
    if (!state_) state_ = VXLayerState::initWithLayer(*this);
    return state_;
}

// Null just drops the cached state, and a state with the identifier already held is ignored. A new
// one is kept only after updateLayer, because setters that run on the way would drop it again.
void VXIPLayer::setState(const std::shared_ptr<VXLayerStateModelProtocol>& state) {
    if (state == state_) return;
    if (state && state_ && state->identifier() == state_->identifier()) return;
    state_.reset();
    if (state) {
        state->updateLayer(*this);
        state_ = state;
    }
}

// Applies the texture part alone and leaves state_ as it was, so the cached state still describes
// the rest of the layer.
void VXIPLayer::setTextureState(const std::shared_ptr<VXLayerStateModelProtocol>& state) {
    if (!state || state == state_) return;
    if (state_ && state->identifier() == state_->identifier()) return;
    state->updateTextureOfLayer(*this);
}

void VXIPLayer::resetState(bool resetPreset) {
    state_.reset();
    if (resetPreset) setPresetUUID(std::nullopt);
}

// Drops the caches up to the topmost layer but sends no notices and leaves presets alone, unlike a
// change that climbs through tellParent.
void VXIPLayer::resetStateAscending() {
    state_.reset();
    if (const auto above = std::dynamic_pointer_cast<VXIPLayer>(parent())) above->resetStateAscending();
}

// Preset and workspace.

void VXIPLayer::setPresetUUID(const std::optional<std::string>& uuid) {
    // resetState comes here after dropping the state, so the cache is kept as it is. The parent is
    // not told, and its own preset stays. Clearing a preset that is not set returns here without a
    // notice.
    if (uuid == presetUUID_) return;
    change({.cache = Change::Cache::Keep, .key = uuid ? VXLayerPresetDidSet : VXLayerPresetDidReset, .tellParent = false},
           [&] { presetUUID_ = uuid; });
}

void VXIPLayer::setWorkspace(const std::shared_ptr<VXWorkspaceModelProtocol>& workspace) {
    if (workspace == workspace_) return;
    if (workspace && workspace_ && workspace->identifier() == workspace_->identifier()) return;
    // Turns away calls that arrive while a workspace is being put in place, up to and including
    // its notice.
    if (changingWorkspace_) return;
    changingWorkspace_ = true;
    if (workspace) {
        registerHistory("Workspace " + workspace->localizedName() + ": Selected");
        // Emptied before the swap because addLayers calls setWorkspace(nullptr); with nothing
        // held, that inner call returns at once. A null workspace skips this block, so leaving a
        // workspace keeps the layers as they are.
        workspace_.reset();
        const Layers layers = workspace->subLayers();
        // Compares the layer pointers in order, so a workspace whose layers are already in place
        // does not rebuild the list.
        if (layers != mutableSubLayers()) {
            setLayers(layers);
            resetState();
        }
    }
    workspace_ = workspace;
    post(VXLayerWorkspaceDidChangeNotification);
    changingWorkspace_ = false;
}

// Naming.

void VXIPLayer::setName(const std::string& name) {
    // The history step is titled with the old name and carries the new one as its additional info.
    // The parent is not told, so a rename leaves presets and cached states above it alone.
    if (name == name_) return;
    change({.action = name_ + ": Rename", .actionInfo = ns::Value(name), .key = kVXLayerDidChangeNameNotification,
            .tellParent = false},
           [&] { name_ = name; });
}

void VXIPLayer::updateNameWithPrefix(const std::string& prefix) { setName(prefix + " " + name_); }

// Summary values.

uint64_t VXIPLayer::effectsHash() const {
    // The weight grows tenfold per entry and runs on from effects into sublayers, so order counts.
    // Hashes 3 and 5 give 30 ^ 500 = 490, but 5 and 3 give 50 ^ 300 = 286. Overflow wraps, which
    // is well defined for unsigned values.
    uint64_t h = 0, m = 1;
    if (effects_)
        for (const auto& effect : *effects_) {
            m *= 10;
            h ^= effect->hash() * m;
        }
    if (subLayers_)
        for (const auto& sub : *subLayers_) {
            m *= 10;
            h ^= sub->effectsHash() * m;
        }
    return h;
}

bool VXIPLayer::hasChanges() const {
    if (effects_)
        for (const auto& effect : *effects_)
            if (effect->hasChanges()) return true;
    if (subLayers_)
        for (const auto& sub : *subLayers_)
            if (sub->hasChanges()) return true;
    // Opacity counts as a change for this kind of layer alone. Blend mode, mask and the opacity of
    // other layers do not make hasChanges true.
    if (VXIPLayerAdditional::isDodgeBurnOverlayLayer(*this)) return !(amount_ == 1.0);
    return false;
}

// Switches, opacity and blending.

void VXIPLayer::setEnabled(bool enabled) {
    if (enabled == isEnabled_) return;
    change({.action = name_ + (enabled ? ": Enabled" : ": Disabled"), .key = kVXImageLayerEnableStateDidChange,
            .value = ns::Value(enabled), .parentFirst = true},
           [&] {
               isEnabled_ = enabled;
               updateCppLayerEnabledState();
           });
}

// A second switch beside isEnabled_ that registers no history and keeps the cached state. The skip
// flag silences the parent only; the posted notice still goes out.
void VXIPLayer::setActive(bool active, bool skipStateDidChangeNotification) {
    if (active == isActive_) return;
    change({.cache = Change::Cache::Keep, .key = kVXImageLayerEnableStateDidChange, .value = ns::Value(active),
            .tellParent = !skipStateDidChangeNotification, .parentFirst = true},
           [&] {
               isActive_ = active;
               updateCppLayerEnabledState();
           });
}

void VXIPLayer::updateCppLayerEnabledState() {
    if (!shouldUpdateCppLayerEnabledState()) return;
    // Both switches must be on: a layer that is enabled but not active is off in the library. The
    // result is worked out here and carried into the job, which then does not read the two fields.
    const bool effective = isActive_ && isEnabled_;
    performWithSelf([effective](VXIPLayer& self) {
        if (self.cppLayer_ && self.cppLayer_->isEnabled() != effective) self.cppLayer_->setEnabled(effective);
    });
}

void VXIPLayer::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    // To the user, hiding a filter is deleting it.
    registerHistory(name_ + (hidden ? ": Deleted" : ": Added Filter"));
    hidden_ = hidden;
    // The list no longer shows what the workspace describes, so the workspace is let go.
    setWorkspace(nullptr);
    resetState();
    // The notice is sent in the parent's name, since it is the parent's visible list that changes.
    // The cast gives the address of the whole parent object, whichever base p points to.
    const auto p = parent();
    ns::MainQueue::postNotification(VXLayerDidChangeSublayersNotification,
                                                p ? dynamic_cast<const void*>(p.get()) : nullptr);
    tellParent({{kVXChangeTypeStateInfoKey, VXLayerDidChangeSublayersNotification}});
}

// Looks at direct sublayers only. Positions in this copy differ from those in the full list as
// soon as one layer is hidden.
VXIPLayer::Layers VXIPLayer::visibleLayers() {
    Layers out;
    for (const auto& sub : mutableSubLayers())
        if (!sub->hidden()) out.push_back(sub);
    return out;
}

void VXIPLayer::setAmount(double amount) {
    if (amount == amount_) return;
    // The percentage is cut, not rounded: 0.559 is recorded as "+55", where setEffectsAmount
    // records "+56". The exact amount is what gets stored and sent.
    const int32_t percent = historyNumber(std::trunc(amount * 100.0));
    const float opacity = float(amount);
    change({.action = name_ + (VXIPLayerAdditional::isDodgeBurnOverlayLayer(*this) ? ": Amount" : ": Opacity"),
            .actionInfo = ns::Value(signedPercent(amount, percent)), .key = kVXImageLayerAmountDidChange,
            .value = ns::Value(amount)},
           [&] { amount_ = amount; },
           [opacity](VXIPLayer& self) {
               if (self.cppLayer_) self.cppLayer_->setOpacity(opacity);
           });
}

// Sets the strength of the library layer's effects and leaves its opacity, which setAmount
// controls, untouched.
void VXIPLayer::setEffectsAmount(double amount) {
    if (amount == effectsAmount_) return;
    const float single = float(amount);
    const int32_t percent = historyNumber(double(std::round(single * 100.0f)));
    change({.action = name_ + ": Filters Amount", .actionInfo = ns::Value(signedPercent(amount, percent)),
            .key = kVXImageLayerEffectsAmountDidChange, .value = ns::Value(amount)},
           [&] { effectsAmount_ = amount; },
           [single](VXIPLayer& self) {
               if (self.cppLayer_) self.cppLayer_->setEffectAmount(single);
           });
}

std::shared_ptr<VXBlendMode> VXIPLayer::blendMode() {
    // Creates a default mode on demand, so callers such as setBlendModeModified can put the result
    // into a notice without a null check.
    if (!blendMode_) blendMode_ = std::make_shared<VXBlendMode>();
    return blendMode_;
}

void VXIPLayer::setBlendMode(const std::shared_ptr<VXBlendMode>& mode) {
    if (!mode) return;
    // The held mode on a layer not yet marked modified is applied again.
    if (mode == blendMode_ && blendModeModified_) return;
    const std::string identifier = mode->identifier();
    // An identifier the library does not know gives no value. The layer still holds the mode and
    // tells of it, but the library keeps its earlier blending.
    const auto library = VXBlendMode::libraryBlendModeForIdentifier(identifier);
    change({.action = name_ + ": Blend", .actionInfo = ns::Value(VXSLocalization::localizedStringForKey(identifier)),
            .key = kVXImageLayerBlendModeDidChange, .value = ns::Value::object(mode),
            .noticeInfo = {{kVXBlendModeUserInfoKey, ns::Value::object(mode)}, {kVXAdjustmentLayerUserInfoKey, selfValue()}},
            .parentFirst = true},
           [&] {
               blendMode_ = mode;
               // Queued from the store step instead of being handed to change() as its library
               // job, so the blend is on its way before setBlendModeModified below sends its
               // notice.
               performWithSelf([library](VXIPLayer& self) {
                   if (library && self.cppLayer_) self.cppLayer_->setBlendMode(vexa::BlendModeType(*library));
               });
               // The modified mark is a change of its own, told before this one.
               if (identifier != "Normal") setBlendModeModified(true);
           });
}

// Uses the same key as setBlendMode, so a first switch to a mode other than "Normal" sends that
// notice twice. There is no history step, and the cached state stays. Choosing "Normal" does not
// clear the mark; the reset methods do that.
void VXIPLayer::setBlendModeModified(bool modified) {
    if (modified == blendModeModified_) return;
    const auto mode = blendMode();
    change({.cache = Change::Cache::Keep, .key = kVXImageLayerBlendModeDidChange, .value = ns::Value::object(mode),
            .noticeInfo = {{kVXBlendModeUserInfoKey, ns::Value::object(mode)}, {kVXAdjustmentLayerUserInfoKey, selfValue()}},
            .parentFirst = true},
           [&] { blendModeModified_ = modified; });
}

// Sublayers.

VXIPLayer::Layers& VXIPLayer::mutableSubLayers() {
    // Creates the list on first use and returns the member itself, so code that may change
    // sublayers while looping has to walk a copy, as resetEffects does.
    if (!subLayers_) subLayers_.emplace();
    return *subLayers_;
}

bool VXIPLayer::canAdopt(const std::shared_ptr<VXIPLayer>& layer) const {
    // The layer itself or one of its ancestors below it would make the tree a loop.
    return layer && !layer->isEqualToLayerOrItsAncestors(*this);
}

// Expects a layer that canAdopt has accepted and an index no greater than the size of the list;
// its callers see to both. addLayers passes false for the notice and sends a single one for the
// whole batch.
void VXIPLayer::insertSublayer(const std::shared_ptr<VXIPLayer>& layer, std::size_t index, bool postDidChangeNotification) {
    layer->setProcessor(processor_);
    layer->setParent(weak_from_this());
    // After the parent: a layer taken out elsewhere may still be in the library until the
    // processing queue reaches its removal, so its level goes through that queue too.
    layer->setLevel(level_ + 1);
    auto& subs = mutableSubLayers();
    subs.insert(subs.begin() + std::ptrdiff_t(index), layer);
    validateSublayersForLayer(layer);
    if (!postDidChangeNotification) return;
    post(VXLayerDidChangeSublayersNotification, {{VXAddedSublayersIndexes, indexSet({index})}});
    tellParent({{kVXChangeTypeStateInfoKey, VXLayerDidChangeSublayersNotification}});
}

void VXIPLayer::addLayer(const std::shared_ptr<VXIPLayer>& layer) {
    if (!canAdopt(layer)) return;
    registerHistory(layer->name() + ": Added Filter");
    resetState();
    addLayers({layer});
}

void VXIPLayer::addLayer(const std::shared_ptr<VXIPLayer>& layer, const std::shared_ptr<VXIPLayer>& afterLayer) {
    if (!canAdopt(layer)) return;
    registerHistory(layer->name() + ": Added Filter");
    resetState();
    setWorkspace(nullptr);
    addLayer(layer, afterLayer, true);
}

// The develop layer goes to the front whatever afterLayer says. Others go right behind afterLayer,
// so in A, B, C after A means index 1, or to the end when it is null or not in the list. Dropping
// the workspace and the cached state is left to the callers.
void VXIPLayer::addLayer(const std::shared_ptr<VXIPLayer>& layer, const std::shared_ptr<VXIPLayer>& afterLayer,
                         bool postDidChangeNotification) {
    if (!canAdopt(layer)) return;
    if (VXIPLayerAdditional::isDevelopLayer(*layer)) {
        insertLayer(layer, 0, postDidChangeNotification);
        return;
    }
    const auto& subs = mutableSubLayers();
    std::size_t index = subs.size();
    if (afterLayer) {
        const auto it = std::find(subs.begin(), subs.end(), afterLayer);
        if (it != subs.end()) index = std::size_t(it - subs.begin()) + 1;
    }
    insertSublayer(layer, index, postDidChangeNotification);
}

void VXIPLayer::addLayers(const Layers& layers) {
    if (layers.empty()) return;
    setWorkspace(nullptr);
    resetState();
    auto& subs = mutableSubLayers();
    // The anchor moves along with the layers added. Adding A, a develop layer and B to a list
    // holding X gives develop, X, A, B, and the added indexes are 0, 2 and 3. In an empty list the
    // anchor starts as null, which means the end.
    std::shared_ptr<VXIPLayer> anchor = subs.empty() ? nullptr : subs.back();
    for (const auto& layer : layers) {
        addLayer(layer, anchor, false);
        // The develop layer goes to the top; the others keep the order of the list after it.
        if (layer && !VXIPLayerAdditional::isDevelopLayer(*layer)) anchor = layer;
    }
    // Where the new layers are once all are in: the develop layer shifts those before it.
    std::vector<std::size_t> indexes;
    for (const auto& layer : layers) {
        const auto it = std::find(subs.begin(), subs.end(), layer);
        if (layer && it != subs.end()) indexes.push_back(std::size_t(it - subs.begin()));
    }
    const ns::Value added = indexSet(indexes);
    post(VXLayerDidChangeSublayersNotification, {{VXAddedSublayersIndexes, added}});
    tellParent({{kVXChangeTypeStateInfoKey, VXLayerDidChangeSublayersNotification}, {VXAddedSublayersIndexes, added}});
}

void VXIPLayer::insertLayer(const std::shared_ptr<VXIPLayer>& layer, std::size_t index, bool postDidChangeNotification) {
    if (!canAdopt(layer)) return;
    registerHistory(layer->name() + ": Added Filter");
    // An index past the end is brought back to the end: 9 in a list of three becomes 3.
    insertSublayer(layer, std::min(index, mutableSubLayers().size()), postDidChangeNotification);
}

void VXIPLayer::validateSublayersForLayer(const std::shared_ptr<VXIPLayer>& layer) {
    // Puts the layer's own sublayers through setLayers again, so that they take over its processor
    // and new level. insertSublayer calls back here for each of them, which carries this down the
    // whole subtree.
    if (layer && layer->subLayers_ && !layer->subLayers_->empty()) layer->setLayers(*layer->subLayers_);
}

void VXIPLayer::setLayers(const Layers& layers) {
    const Layers incoming = layers;  // the argument may be our own list
    removeAllLayers();
    addLayers(incoming);
    // This plain notice, without indexes, also covers an empty list, for which addLayers returns
    // before telling anyone.
    post(VXLayerDidChangeSublayersNotification);
    resetState();
}

// The argument must not refer to an element of the list itself, because it is still used after the
// erase. A layer that is not in the list is ignored without a history step.
void VXIPLayer::removeLayer(const std::shared_ptr<VXIPLayer>& layer) {
    auto& subs = mutableSubLayers();
    const auto it = std::find(subs.begin(), subs.end(), layer);
    if (!layer || it == subs.end()) return;
    // The iterator found above is used after these three calls, so none of them may alter the
    // list. setWorkspace(nullptr) leaves the sublayers alone.
    registerHistory(layer->name() + ": Deleted");
    resetState();
    setWorkspace(nullptr);
    const std::size_t position = std::size_t(it - subs.begin());
    subs.erase(it);
    // With no new parent there is no history to take over its texture file, so setParent also
    // clears the layer's texture name if the old parent had a history.
    layer->setParent({});
    const ns::Value removed = indexSet({position});
    post(VXLayerDidChangeSublayersNotification,
         {{VXSublayersIndexes, removed}, {kVXSublayerRemoveKey, true}, {kVXModifyedLayer, ns::Value::object(layer)}});
    tellParent({{kVXChangeTypeStateInfoKey, VXLayerDidChangeSublayersNotification},
                {VXSublayersIndexes, removed},
                {kVXSublayerRemoveKey, true},
                {kVXModifyedLayer, ns::Value::object(layer)}});
}

void VXIPLayer::removeLastLayer() {
    const auto& subs = mutableSubLayers();
    // A copy: removing erases the list's own element, which a reference would still name.
    if (subs.empty()) return;
    const auto last = subs.back();
    removeLayer(last);
}

// Registers no history and leaves the workspace alone. With develop, A, B and keepDevelop set, the
// list shrinks to develop and the notice names indexes 1 and 2. An empty list sends nothing.
void VXIPLayer::removeAllLayersExceptDevelop(bool keepDevelop) {
    if (!subLayers_ || subLayers_->empty()) return;
    const Layers copy = *subLayers_;
    Layers kept;
    ns::Array removed;
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < copy.size(); ++i) {
        if (keepDevelop && VXIPLayerAdditional::isDevelopLayer(*copy[i])) {
            kept.push_back(copy[i]);
            continue;
        }
        indexes.push_back(i);
        removed.push_back(ns::Value::object(copy[i]));
    }
    // The removed layers keep their parent: setLayers puts them back under it.
    *subLayers_ = std::move(kept);
    post(VXLayerDidChangeSublayersNotification,
         {{kVXSublayerRemoveKey, true}, {VXSublayersIndexes, indexSet(indexes)}, {kVXModifyedLayers, removed}});
    tellParent({{kVXChangeTypeStateInfoKey, VXLayerDidChangeSublayersNotification},
                {kVXSublayerRemoveKey, true},
                {kVXModifyedLayers, removed}});
}

void VXIPLayer::moveLayer(const std::shared_ptr<VXIPLayer>& layer, std::size_t index) {
    auto& subs = mutableSubLayers();
    if (index >= subs.size()) return;
    // Taken before the move, since afterwards this index holds the moved layer itself. Moving A to
    // index 2 in A, B, C makes C the target, and the job then asks the library for C's own
    // position, as the index in this list need not match the library's.
    const auto target = subs[index];
    if (!VXArrayAdditions::moveObject(subs, layer, index)) return;
    registerHistory(layer->name() + ": Position Changed");
    resetState();
    setWorkspace(nullptr);
    const auto moved = layer->cppLayer();
    const auto anchor = target->cppLayer();
    performWithSelf([moved, anchor](VXIPLayer& self) {
        if (!self.processor_) return;
        // A target the library does not hold gives no position; moving there would send the
        // layer to the top.
        const int at = self.processor_->layerIndex(anchor);
        if (at >= 0) self.processor_->moveLayer(moved, std::size_t(at));
    });
    post(kVXImageLayerPositionDidChange, {{VXSublayersIndexes, indexSet({index})}});
    tellParent({{kVXChangeTypeStateInfoKey, kVXImageLayerPositionDidChange}});
}

// Effects.

void VXIPLayer::addEffect(const std::shared_ptr<VXIPEffect>& effect) {
    addEffect(effect, effects_ ? effects_->size() : 0);
}

void VXIPLayer::addEffect(const std::shared_ptr<VXIPEffect>& effect, std::size_t index) {
    // Even a null effect creates the list, and from then on fullName answers with the layer's
    // name.
    if (!effects_) effects_.emplace();
    if (!effect) return;
    // Limited once and captured by the job, so the list here and the library are given the same
    // position.
    index = std::min(index, effects_->size());
    const auto cpp = effect->cppEffect();
    performWithSelf([cpp, index](VXIPLayer& self) {
        if (const auto adjustment = vexa::asAdjustmentLayer(self.cppLayer_))
            adjustment->insertEffectAtIndex(cpp, index);
    });
    effect->setParent(weak_from_this());
    effects_->insert(effects_->begin() + std::ptrdiff_t(index), effect);
    effect->updateParameters();
    post(VXEffectListDidChangeSublayersNotification);
    // An empty info has none of the keys keepsPreset looks for, so the layers above lose their
    // presets as well as their cached states.
    tellParent({});
}

void VXIPLayer::removeEffect(const std::shared_ptr<VXIPEffect>& effect) {
    if (!effects_ || !effect) return;
    const auto it = std::find(effects_->begin(), effects_->end(), effect);
    if (it == effects_->end()) return;
    // Taken before the erase and held by the job, so the library can still find the effect to
    // remove when the queue gets there.
    const auto cpp = effect->cppEffect();
    performWithSelf([cpp](VXIPLayer& self) {
        if (const auto adjustment = vexa::asAdjustmentLayer(self.cppLayer_))
            adjustment->removeEffect(cpp);
    });
    effects_->erase(it);  // the effect keeps its parent
    post(VXEffectListDidChangeSublayersNotification);
    tellParent({});
}

void VXIPLayer::removeAllEffects() {
    if (!effects_ || effects_->empty()) return;
    for (const auto& effect : *effects_) {
        const auto cpp = effect->cppEffect();
        performWithSelf([cpp](VXIPLayer& self) {
            if (const auto adjustment = vexa::asAdjustmentLayer(self.cppLayer_))
                adjustment->removeEffect(cpp);
        });
    }
    // The jobs hold their own pointers, so the list can be emptied while they wait. It stays
    // created, and fullName goes on returning a name.
    effects_->clear();
    post(VXEffectListDidChangeSublayersNotification);
    tellParent({});
}

// Resets.

void VXIPLayer::resetAdjustmentLayers() {
    registerHistory(name_ + ": Filters Reset");
    resetEffects();
}

// Leaves this layer's own blend mode, mask and effects amount as they are, but its sublayers go
// through resetAll and lose theirs. Both loops walk copies, since a reset may lead to changes in
// the lists.
void VXIPLayer::resetEffects() {
    registerHistory(name_ + ": Reset");
    setState(nullptr);
    if (effects_)
        for (const auto& effect : Effects(*effects_)) effect->resetParams();
    // For the overlay the amount is what hasChanges looks at, so it has to return to 1.0 for the
    // layer to count as unchanged.
    if (VXIPLayerAdditional::isDodgeBurnOverlayLayer(*this)) setAmount(1.0);
    for (const auto& sub : Layers(mutableSubLayers())) sub->resetAll();
}

void VXIPLayer::resetEffectsAndBlendMode() {
    resetEffects();
    setBlendMode(defaultBlendMode_ ? defaultBlendMode_ : std::make_shared<VXBlendMode>());
    // Has to follow setBlendMode, which sets the mark again whenever the default mode is not
    // "Normal".
    setBlendModeModified(false);
}

// Resets the layer and, through resetEffects at the end, the whole subtree, as that method calls
// resetAll on each sublayer. The mask is cleared only where deleteMaskOnReset_ is set; elsewhere
// it survives the reset.
void VXIPLayer::resetAll() {
    setBlendMode(defaultBlendMode_ ? defaultBlendMode_ : std::make_shared<VXBlendMode>());
    setBlendModeModified(false);
    setAmount(1.0);
    setEffectsAmount(1.0);
    if (deleteMaskOnReset_) {
        mask()->clearMaskWithNextDelete(true);
        applyMask(nullptr, nullptr);
        mask()->updateMaskDeleted(true);
    }
    resetEffects();
}
