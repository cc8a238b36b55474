/*
 * Keeps an ordered list of shared effects and tells the renderer when their result is out of date.
 * Edits to the list raise the processing flag inherited from BaseLayer, and a query for that flag
 * also polls the effects, so a change made inside an effect is noticed without the layer being
 * told. The lens correction is special when appended, since it also invalidates the base image
 * layer.
 */
#include <vexa/layers/AdjustmentLayer.h>

#include <iterator>

#include <vexa/core/Diagnostics.h>
#include <vexa/layers/ImageLayer.h>

namespace vexa {

// setLevel raises the processing flag as well, so a new layer starts out needing a computation.
AdjustmentLayer::AdjustmentLayer(size_t level) { BaseLayer::setLevel(level); }

// Null entries and effects whose clone fails are left out, so the copy can hold fewer effects and
// later ones move to lower indexes.
AdjustmentLayer::AdjustmentLayer(const AdjustmentLayer& other) : BaseLayer(other) {
    for (const auto& effect : other.effects_) {
        if (!effect) continue;
        if (auto clone = effect->clone())
            effects_.push_back(std::move(clone));
        else
            writeDiagnosticf(std::source_location::current(), "Effect %s could not be copied", effect->id().c_str());
    }
}

AdjustmentLayer::~AdjustmentLayer() = default;

std::shared_ptr<BaseLayer> AdjustmentLayer::copy() const { return std::make_shared<AdjustmentLayer>(*this); }

// The query changes state: once one effect asks for a recompute, the layer's own flag is raised
// and stays so, even if the effect's request goes away. One such effect is enough, hence the early
// exit.
bool AdjustmentLayer::isNeedProcessing() {
    for (const auto& effect : effects_) {
        if (effect && effect->isNeedRecompute()) {
            setNeedProcessing(true);
            break;
        }
    }
    return needProcessingFlag();
}

void AdjustmentLayer::clearCache() {
    for (const auto& effect : effects_)
        if (effect) effect->clearCache();
}

void AdjustmentLayer::pushBackEffect(std::shared_ptr<Effect> effect) {
    if (!effect) {
        writeDiagnostic("Effect is null!");
        return;
    }
    // The id has to be read before the move below, which leaves the pointer null.
    const bool lens = effect->id() == kLensCorrectionEffectId;
    effects_.push_back(std::move(effect));
    setNeedProcessing(true);
    if (!lens) return;
    // Set the base image layer before appending a lens correction; otherwise there is no layer to
    // invalidate and only the message results.
    if (baseImageLayer_)
        baseImageLayer_->setNeedProcessing(true);
    else
        writeDiagnostic("Adjustment layer must have base image layer to LensCorrection effect be processed corectly");
}

bool AdjustmentLayer::insertEffectAtIndex(std::shared_ptr<Effect> effect, size_t index) {
    if (!effect) {
        writeDiagnostic("Effect is null!");
        return false;
    }
    auto at = effects_.begin();
    // The clamp keeps the iterator within the list: index 9 with two effects advances by 2, to the
    // end.
    std::advance(at, std::min(index, effects_.size()));
    effects_.insert(at, std::move(effect));
    setNeedProcessing(true);
    return true;
}

bool AdjustmentLayer::removeEffectAtIndex(size_t index) {
    if (index >= effects_.size()) {
        writeDiagnostic("Index is out of bounds!");
        return false;
    }
    effects_.erase(std::next(effects_.begin(), std::ptrdiff_t(index)));
    setNeedProcessing(true);
    return true;
}

bool AdjustmentLayer::removeEffect(const std::shared_ptr<Effect>& effect) {
    for (auto it = effects_.begin(); it != effects_.end(); ++it) {
        if (*it == effect) {
            effects_.erase(it);
            setNeedProcessing(true);
            return true;
        }
    }
    return false;
}

// Compares pointers, not ids or parameters; a clone of a listed effect is not found and gives -1.
int AdjustmentLayer::effectIndex(const std::shared_ptr<const Effect>& effect) const {
    int i = 0;
    for (const auto& e : effects_) {
        if (e == effect) return i;
        ++i;
    }
    return -1;
}

std::shared_ptr<Effect> AdjustmentLayer::effectAtIndex(size_t index) const {
    if (index >= effects_.size()) return nullptr;
    return *std::next(effects_.begin(), std::ptrdiff_t(index));
}

std::vector<Parameter> AdjustmentLayer::getEffectParameters(size_t effectIdx) const {
    const auto effect = effectAtIndex(effectIdx);
    if (!effect) {
        writeDiagnosticf(std::source_location::current(), "Incorrect effectIdx: %zu of %zu effects", effectIdx,
                         effects_.size());
        return {};
    }
    return effect->getCurrentParameters();
}

std::vector<std::vector<Parameter>> AdjustmentLayer::getAllEffectsParameters() const {
    std::vector<std::vector<Parameter>> all;
    all.reserve(effects_.size());
    // A null entry yields an empty vector, so position i in the result matches effect i.
    for (const auto& effect : effects_) all.push_back(effect ? effect->getCurrentParameters() : std::vector<Parameter>());
    return all;
}

bool AdjustmentLayer::isLensCorrectionLayer() const {
    return effects_.size() == 1 && effects_.front() && effects_.front()->id() == kLensCorrectionEffectId;
}

}  // namespace vexa
