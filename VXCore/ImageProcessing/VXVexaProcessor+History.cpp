/*
 * Saves the processor's state as a property list named after a history entry, and rebuilds the
 * processor from it. Restoring sets orientation and crop first, then the initial layer, then the
 * layer list from the bottom up, keeping existing layer objects where a stored identifier matches.
 * Without a readable state the processor goes back to its starting condition. Removing an entry
 * deletes the textures that no other entry uses, and then the file. Save, restore and removal act
 * only for the history manager this processor is attached to.
 */
#include <algorithm>
#include <typeinfo>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXClearHistoryHelper.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXTarsel18Processor/VXIPImageLayer.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/Model/Entities/VXLayerState.h"
#include "VXCore/Services/Workspaces/VXWorkspaceService.h"

const char* const VXHistoryStateWillRestoreNotification = "VXHistoryStateWillRestoreNotification";
const char* const VXHistoryStateDidRestoreNotification = "VXHistoryStateDidRestoreNotification";
const char* const kVXHistoryStateKey = "kVXHistoryStateKey";
const char* const kVXHistoryDictionaryOrientationKey = "kVXHistoryDictionaryOrientationKey";
const char* const kVXImageProcessorBottomLayersDidChange = "kVXImageProcessorBottomLayersDidChange";
const char* const kVXImageProcessorHardStateFinishChangeNotification = "kVXImageProcessorHardStateFinishChangeNotification";

namespace {

const char* const kCropKey = "CropDescription";
const char* const kInitialLayerKey = "InitialLayerDictionary";
const char* const kActiveIndexKey = "ActiveLayerIndex";
const char* const kLayersKey = "Layers";
// Stored as the active index when no listed layer is active. It is the largest int64_t, so it lies
// beyond every list position and matches no entry on restore.
constexpr int64_t kNotFound = 9223372036854775807LL;

// A missing layer or a state of another model gives an empty dictionary. The layer still takes up
// its place in the saved list, so the active index stays right.
ns::Dictionary serializedState(const std::shared_ptr<VXIPLayer>& layer) {
    if (!layer) return {};
    // Only the layer-state model has a written form.
    if (auto state = std::dynamic_pointer_cast<VXLayerState>(layer->state())) return state->serialize();
    return {};
}

std::string textOf(const ns::Dictionary& d, const char* key) {
    const ns::Value* v = ns::find(d, key);
    return v && v->asString() ? *v->asString() : std::string{};
}

std::optional<std::string> historyTextureNameOf(const std::shared_ptr<VXLayerStateModelProtocol>& state) {
    if (auto s = std::dynamic_pointer_cast<VXLayerState>(state)) return s->historyTextureName();
    return std::nullopt;
}

}  // namespace

void VXVexaProcessor::setHistoryManager(const std::shared_ptr<VXHistoryManagerProtocol>& manager) {
    const bool changed = manager != historyManager_.lock();
    historyManager_ = manager;
    // shared_from_this needs the processor to be owned by a shared_ptr already, so this cannot be
    // called from a constructor. The manager itself is held weakly.
    if (changed && manager) manager->setDelegate(std::static_pointer_cast<VXHistoryManagerDelegate>(shared_from_this()));
}

std::optional<std::string> VXVexaProcessor::stateFilePath(const std::string& uuid) const {
    auto manager = historyManager();
    // The name comes from a stored history: it must not lead out of the history folder.
    if (!manager || !VXHistoryManager::isStateName(uuid)) return std::nullopt;
    return manager->historyPath() + "/" + uuid + ".state";
}

// ---- save ----

void VXVexaProcessor::historyManagerSaveStateForHistoryWithUUID(VXHistoryManager& manager, const std::string& uuid,
                                                                const SaveHandler& handler) {
    saveStateForHistoryWithUUID(manager, uuid, handler ? StateHandler(handler) : StateHandler());
}

void VXVexaProcessor::saveStateForHistoryWithUUID(VXHistoryManagerProtocol& manager, const std::string& uuid,
                                                  const StateHandler& handler) {
    if (&manager != historyManager().get()) return;
    ns::Dictionary state;
    if (cropDescription_) state[kCropKey] = cropDescription_->cropDescriptionDictionary();
    // Orientation and crop are written only when they differ from the default; restoring reads a
    // missing key as orientation 1 and as no crop.
    if (orientation() != 1) state[kVXHistoryDictionaryOrientationKey] = ns::Value(int64_t(orientation()));
    state[kInitialLayerKey] = serializedState(initialLayer_);
    const auto it = std::find(layers_.begin(), layers_.end(), activeLayer_);
    state[kActiveIndexKey] =
        ns::Value(activeLayer_ && it != layers_.end() ? int64_t(it - layers_.begin()) : kNotFound);
    ns::Array layers;
    for (const auto& layer : layers_) layers.emplace_back(serializedState(layer));
    state[kLayersKey] = std::move(layers);

    const auto path = stateFilePath(uuid);
    // A name refused by stateFilePath counts as a failed write, so the handler gets the same empty
    // answer.
    const bool written = path && ns::PropertyListSerialization::writePropertyList(ns::Value(state), *path, true);
    if (!written) VXSLOG("Can't write the history state %s", uuid.c_str());
    if (!handler) return;
    if (!written) {
        handler(std::nullopt);
        return;
    }
    // The hash is added to a copy for the handler after the file was written, so it is not part of
    // the stored state.
    ns::Dictionary answer = state;
    answer["Hash"] = stateHashWithCropInfo(true);
    handler(answer);
}

// ---- restore ----

void VXVexaProcessor::historyManagerRestoreStateForUUID(VXHistoryManager& manager, const std::string& uuid,
                                                        const RestoreHandler& handler) {
    restoreStateForUUID(manager, uuid, [handler](const std::optional<ns::Dictionary>& state) {
        // A missing state file still answers with a dictionary, an empty one, so this gives true.
        // False means that the manager was not this processor's own.
        if (handler) handler(state.has_value());
    });
}

std::shared_ptr<VXIPLayer> VXVexaProcessor::findLayerWithState(const VXLayerStateModelProtocol& state,
                                                               const Layers& layers) {
    // Layers are matched by the identifier of their state, not by content, so a layer whose
    // settings have changed is still found.
    const std::string wanted = state.identifier();
    for (const auto& layer : layers) {
        if (!layer) continue;
        const auto current = layer->state();
        if (current && current->identifier() == wanted) return layer;
    }
    return nullptr;
}

void VXVexaProcessor::restoreStateForUUID(VXHistoryManagerProtocol& manager, const std::string& uuid,
                                          const StateHandler& handler) {
    if (&manager != historyManager().get()) {
        if (handler) handler(std::nullopt);
        return;
    }
    auto& center = ns::NotificationCenter::defaultCenter();
    center.post(VXHistoryStateWillRestoreNotification, this);

    // Stays empty for a refused name, an unreadable file and a list whose root is not a
    // dictionary; all three are handled as no stored state.
    std::optional<ns::Dictionary> stored;
    if (const auto path = stateFilePath(uuid))
        if (auto value = ns::PropertyListSerialization::propertyListWithContentsOfFile(*path))
            if (const ns::Dictionary* d = value->asDictionary()) stored = *d;

    ns::Dictionary result;
    std::shared_ptr<VXLayerState> restoredActiveState;
    // Removes top layers while the test holds; a layer that cannot go ends it.
    auto trimWhile = [this](const std::function<bool()>& more) {
        while (!layers_.empty() && more()) {
            const size_t before = layers_.size();
            removeLastLayer();
            if (layers_.size() >= before) break;
        }
    };

    if (!stored) {
        // Removes from the top down to the initial layer, or all layers if the initial one is not
        // in the list.
        trimWhile([this] { return layers_.back() != initialLayer_; });
        setOrientation(1);
        setCropDescription(nullptr);
        if (initialLayer_) {
            initialLayer_->removeAllLayersExceptDevelop(true);
            initialLayer_->setWorkspace(nullptr);
            initialLayer_->setAffineTransform(std::nullopt);
        }
        resetActiveLayerToDefaultWorkspace();
    } else {
        result = *stored;
        const ns::Dictionary& d = *stored;
        const ns::Value* orientationValue = ns::find(d, kVXHistoryDictionaryOrientationKey);
        const int64_t storedOrientation = orientationValue ? orientationValue->integerValue() : 1;
        // A stored value outside 1 to 8 counts as 1, the same as a missing one.
        setOrientation(storedOrientation >= 1 && storedOrientation <= 8 ? uint64_t(storedOrientation) : 1);

        std::shared_ptr<VXTCropDescription> crop;
        if (const ns::Value* v = ns::find(d, kCropKey))
            if (const ns::Dictionary* cd = v->asDictionary()) {
                crop = VXTCropDescription::initWithDictionary(*cd);
                const ns::Size canvas = canvasSize();
                // The crop belongs to the canvas it was stored with. If that was 3000 by 2000 and
                // the canvas is now 6000 by 4000, it is converted to the present size.
                if (crop && (crop->imageSize().width != canvas.width || crop->imageSize().height != canvas.height))
                    crop = crop->convertToImageSize(canvas);
            }
        setCropDescription(crop);

        ns::Array entries;
        if (const ns::Value* v = ns::find(d, kLayersKey))
            if (const ns::Array* a = v->asArray()) entries = *a;
        int64_t active = kNotFound;
        if (const ns::Value* v = ns::find(d, kActiveIndexKey)) active = v->integerValue();

        if (const ns::Value* v = ns::find(d, kInitialLayerKey); v && v->asDictionary() && initialLayer_) {
            ns::Dictionary initialDict = *v->asDictionary();
            // The texture file in use now wins over the stored path, so that restoring does not
            // point the initial layer at a different file.
            if (const auto& url = initialLayer_->textureURL(); url && !url->path().empty() &&
                                                                 url->path() != textOf(initialDict, "TexturePath"))
                initialDict["TexturePath"] = url->path();
            auto state = VXLayerState::initWithDic(initialDict, initialLayer_);
            state->setInitialLayer(true);
            initialLayer_->setState(state);
            // In this mode the list has to begin with the initial layer. If the stored list does
            // not, the entry is put in front and the active index moves along, 1 becoming 2. The
            // "not found" value must be left out, because adding one to it would overflow.
            if (useInitialLayerAsFirst() && !entries.empty()) {
                const ns::Dictionary* first = entries.front().asDictionary();
                if (!first || textOf(*first, "Identifier") != textOf(initialDict, "Identifier")) {
                    entries.insert(entries.begin(), ns::Value(initialDict));
                    if (active != kNotFound) ++active;
                }
            }
        }

        // Taken before the loop creates anything, so the search for matching states looks at the
        // layers that stood here before the restore and not at new ones.
        const Layers snapshot = layers_;
        for (size_t i = 0; i < entries.size(); ++i) {
            const ns::Dictionary* entry = entries[i].asDictionary();
            if (!entry) continue;
            const ns::Dictionary& D = *entry;
            if (layers_.size() <= i) {
                // This first state decides which kind of layer to make and gives a new image layer
                // its texture. The state that is applied is built further down, once its layer
                // exists.
                auto light = VXLayerState::initWithoutSublayersAndEffectsFromInfo(D);
                if (light->isTexture()) {
                    if (createImageLayerAtIndex(layers_.size()) && layers_.size() > i) layers_[i]->setTextureState(light);
                } else {
                    createLayer();
                }
                // A layer that could not be made leaves this entry out.
                if (layers_.size() <= i) continue;
            }
            auto X = layers_[i];
            auto N = VXLayerState::initWithDic(D, X);
            const auto current = X->state();
            // This test and the next compare with the state the layer still has, so they must come
            // before it is replaced below. Here the active entry keeps its place but refers to a
            // different texture.
            if (X->isActive() && int64_t(i) == active && historyTextureNameOf(current) != N->historyTextureName())
                ns::MainQueue::postNotification(kVXImageProcessorActiveLayerDidChange, this);
            // The other case: a layer below the active one is about to change, which is told by
            // comparing the state hashes.
            if (active >= 0 && active < int64_t(layers_.size()) && int64_t(i) < active &&
                (current ? current->stateHash() : std::string()) != N->stateHash())
                ns::MainQueue::postNotification(kVXImageProcessorBottomLayersDidChange, this);

            std::shared_ptr<VXIPLayer> resulting = X;
            std::shared_ptr<VXLayerState> applied = N;
            // If X already holds this state, nothing is to be done. If another earlier layer holds
            // it, that object is moved here: going from A, B to B, A moves B to 0, and A then
            // matches at 1. If none holds it, X takes the state or is replaced by a layer of the
            // right kind.
            const auto M = findLayerWithState(*N, snapshot);
            if (M && M != X) {
                moveLayer(M, i);
                resulting = M;
            } else if (!M) {
                // typeid compares the exact class, so a layer of a derived class is not exchanged
                // and simply takes the new state.
                const bool toAdjustment = typeid(*X) == typeid(VXIPImageLayer) && !N->isTexture();
                const bool toImage = typeid(*X) == typeid(VXIPLayer) && N->isTexture();
                if ((toAdjustment || toImage) && canRemoveLayer(X)) {
                    removeLayer(X);
                    auto made = toAdjustment ? createLayerAtIndex(i) : createImageLayerAtIndex(i);
                    if (made) {
                        // A state is built together with its layer. N was made with X, so the
                        // replacement needs a state of its own from the same entry.
                        auto state = VXLayerState::initWithDic(D, made);
                        made->setState(state);
                        resulting = made;
                        applied = state;
                    } else {
                        // The new kind cannot stand here: the old object takes the state.
                        addLayer(X, i);
                        X->setState(N);
                    }
                } else {
                    X->setState(N);
                }
            }
            if (int64_t(i) == active) {
                // Uses the layer that ended up at this place, which after a move or an exchange is
                // no longer X.
                setActiveLayer(resulting);
                restoredActiveState = applied;
            }
        }
        // Drops the surplus at the top: with five layers and three entries, the upper two go.
        trimWhile([this, &entries] { return layers_.size() > entries.size(); });
        // Needed again after the loop: setActiveLayer does nothing for a layer that is already
        // active, and layers may have been added, moved or removed since it ran.
        validateActiveLayerAndSkipStateDidChangeNotification(true);
    }

    if (needProgressForChangingState_) {
        needProgressForChangingState_ = false;
        auto weak = weakSelf();
        // The finish notification passes through the processing queue and then the main queue, so
        // that it is posted behind the work queued during the restore and not in the middle of it.
        performOnImageProcessingQueue(
            [weak] {
                ns::MainQueue::async([weak] {
                    if (auto self = weak.lock())
                        ns::NotificationCenter::defaultCenter().post(kVXImageProcessorHardStateFinishChangeNotification,
                                                                     self.get());
                });
            },
            false);
    }
    if (handler) handler(result);
    // Posted after the handler, and only if one of the entries was made active. The way back to
    // the starting condition ends without it.
    if (restoredActiveState)
        center.post(VXHistoryStateDidRestoreNotification, this,
                    {{kVXHistoryStateKey, ns::Value::object(restoredActiveState)}});
}

// ---- textures and removal ----

std::vector<std::string> VXVexaProcessor::allTexturesFromStateUUID(const std::string& uuid) const {
    // Without a manager, or with a name that is not a state name, the answer is an empty list. A
    // manager of another class is passed to the helper as null.
    auto manager = historyManager();
    if (!manager || !VXHistoryManager::isStateName(uuid)) return {};
    auto names = VXClearHistoryHelper::allTexturesFromStateUUID(uuid, manager->historyPath(),
                                                                dynamic_cast<VXHistoryManager*>(manager.get()));
    return names ? *names : std::vector<std::string>{};
}

std::optional<std::vector<std::string>> VXVexaProcessor::historyManagerAllTexturesFromStateUUID(VXHistoryManager&,
                                                                                               const std::string& uuid) {
    return allTexturesFromStateUUID(uuid);
}

void VXVexaProcessor::historyManagerRemoveStateForUUID(VXHistoryManager& manager, const std::string& uuid) {
    if (&manager != historyManager().get()) return;
    // Textures are shared between entries, so names used by the others are taken out first: if
    // this entry uses a and b and another uses b, only a is deleted. The search stops once nothing
    // is left to delete.
    std::vector<std::string> own = allTexturesFromStateUUID(uuid);
    for (const auto& other : manager.subtractedUUIDs(uuid)) {
        if (own.empty()) break;
        for (const auto& name : allTexturesFromStateUUID(other)) {
            own.erase(std::remove(own.begin(), own.end(), name), own.end());
            if (own.empty()) break;
        }
    }
    for (const auto& name : own) manager.deleteTextureWithName(name);
    // The state file goes last, because the texture names above are looked up by this entry's uuid
    // in the history folder.
    if (const auto path = stateFilePath(uuid)) ns::FileManager::defaultManager().removeItemAtPath(*path);
}

void VXVexaProcessor::resetActiveLayerToDefaultWorkspace() {
    VXWorkspaceService::resetActiveLayerToDefaultWorkspaceInProcessor(std::static_pointer_cast<VXVexaProcessor>(shared_from_this()));
}

void VXVexaProcessor::reset() {
    // Handled apart from the list, because the initial layer need not be one of its members.
    if (initialLayer_) initialLayer_->reset();
    for (const auto& layer : layers_)
        if (layer) layer->reset();
}
