/*
 * Ties a list of parameter objects to one library effect and keeps the two in step. A parameter's
 * change comes in through childDidChangeState and goes to parameterUpdated, which copies the value
 * and hands a job to the parent's processing queue; the job reads the library's current list,
 * replaces one entry and writes the list back. Parameter objects and library parameters are
 * matched by position, so the order set up in makeParameters must not change. The change is then
 * reported to the parent and posted as a main-queue notification. Copying, presets and resets work
 * on the parameter objects, not on the library effect.
 */
#include "VXCore/ImageProcessing/VXIPEffect.h"

#include <algorithm>
#include <map>
#include <utility>

#include <vexa/colour_effects/LUTTableFailure.h>
#include <vexa/effects/Effect.h>
#include <vexa/effects/EffectContext.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/effects/Parameter.h>

#include "Platform/Foundation/OperationQueue.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

// The first and last strings are notification names. The other two are dictionary keys: the
// changed parameter goes into the notification's user info, the effect's identifier into the info
// passed to the parent.
const char* const kVXEffectParameterDidChange = "kVXEffectParameterDidChange";
const char* const kVXChangedParameterUserInfoKey = "kVXChangedParameterUserInfoKey";
const char* const kVXEffectIDUserInfoKey = "kVXEffectIDUserInfoKey";
const char* const kVXEffectResetParams = "kVXEffectResetParams";

namespace {

// The library's form of a parameter object's optional data; an empty float list for none.
vexa::ParameterOptionalData libraryOptionalData(uint64_t type, const ns::Value& data, const std::string& resolvedPath,
                                                bool& set) {
    // Starts as true so that the returns inside the switch count as a conversion; a break leads to
    // the end, where it is cleared.
    set = true;
    switch (type) {
    case VXParameterOptionalDataNumbers: {
        std::vector<float> floats;
        // Data that is not an array gives an empty list that still counts as set.
        if (const ns::Array* a = data.asArray())
            for (const ns::Value& v : *a) floats.push_back(v.floatValue());
        return floats;
    }
    case VXParameterOptionalDataText:
        return data.stringValue();
    case VXParameterOptionalDataNumberDictionaries: {
        const ns::Array* a = data.asArray();
        if (!a) break;
        std::vector<std::pair<std::string, std::map<std::string, float>>> pairs;
        // The array is flat, with names and dictionaries taking turns: four elements give two
        // pairs. The bound i + 1 < size drops a last name that has no partner, so five elements
        // also give two. A partner that is not a dictionary gives an empty map.
        for (std::size_t i = 0; i + 1 < a->size(); i += 2) {
            std::map<std::string, float> map;
            if (const ns::Dictionary* d = (*a)[i + 1].asDictionary())
                for (const auto& [k, v] : *d) map[k] = v.floatValue();
            pairs.emplace_back((*a)[i].stringValue(), std::move(map));
        }
        return pairs;
    }
    case VXParameterOptionalDataFilePath:
    case VXParameterOptionalDataFileRecord:
        if (!resolvedPath.empty()) return resolvedPath;
        break;
    default:
        break;
    }
    set = false;
    return std::vector<float>{};
}

}  // namespace

VXIPEffect::VXIPEffect(std::shared_ptr<vexa::Effect> effect, std::string identifier)
    : cppEffect_(std::move(effect)), identifier_(std::move(identifier)) {}

VXIPEffect::~VXIPEffect() = default;

// The identifier is both input and output: a fallback rewrites it in place, so the caller learns
// which variant was really requested from the factory.
std::shared_ptr<vexa::Effect> VXIPEffect::makeLibraryEffect(std::string& identifier,
                                                            const std::shared_ptr<vexa::Image>& originalImage) {
    const auto& factory = vexa::EffectFactory::instance();
    const auto supported = factory.supportedEffects();
    if (std::find(supported.begin(), supported.end(), identifier) == supported.end())
        identifier = VXStringAdditions::replacingAll(identifier, "VEXARaw", "VEXA");  // a raw-only variant falls back to the plain one
    vexa::EffectParametersContextPtrConst context;
    if (originalImage) context = std::make_shared<const vexa::EffectParametersContext>(vexa::EffectParametersContext{originalImage});
    auto effect = factory.makeEffectWithID(identifier, context);
    if (!effect && identifier.find("VEXARaw") != std::string::npos) {
        // The catalogue lists a raw variant the library does not make: the plain variant stands in.
        identifier = VXStringAdditions::replacingAll(identifier, "VEXARaw", "VEXA");
        effect = factory.makeEffectWithID(identifier, context);
    }
    return effect;
}

std::shared_ptr<VXIPEffect> VXIPEffect::initWithIdentifier(const std::string& identifier,
                                                           const std::shared_ptr<vexa::Image>& originalImage) {
    std::string used = identifier;
    auto effect = makeLibraryEffect(used, originalImage);
    // Passes the possibly rewritten identifier, so an unsupported "VEXARawTone" is stored as
    // "VEXATone".
    return wrap<VXIPEffect>(std::move(effect), used);
}

std::shared_ptr<VXIPEffect> VXIPEffect::initWithCppEffect(const std::shared_ptr<vexa::Effect>& effect) {
    if (!effect) return nullptr;
    return wrap<VXIPEffect>(effect, effect->id());
}

VXIPEffect::ParameterClass VXIPEffect::parameterClass() const {
    // Returns a maker instead of a finished object, so an override can supply a parameter subclass
    // while makeParameters stays the same.
    return [] { return std::make_shared<VXIPParameter>(); };
}

// Must run after construction, as wrap does. Inside the constructor weak_from_this would still be
// empty, leaving the parameters without a parent, and an override of parameterClass would not be
// reached.
void VXIPEffect::makeParameters() {
    const auto make = parameterClass();
    Parameters list;
    for (const vexa::Parameter& p : cppEffect_->getDefaultParameters()) {
        auto parameter = make();
        parameter->setDefaultValue(p.defaultValue);
        parameter->setMinValue(p.minValue);
        parameter->setMaxValue(p.maxValue);
        parameter->setValue(p.value);  // no parent yet: nothing travels up
        parameter->setIdentifier(p.name);
        parameter->setName(p.name);
        parameter->setParent(weak_from_this());
        parameter->setHidden(p.hidden);
        list.push_back(std::move(parameter));
    }
    if (!list.empty()) parameters_ = std::move(list);
}

// With a queue the job may run after this returns, so callers must not expect the library effect
// to be up to date yet, and the job has to own what it captures.
void VXIPEffect::runOnProcessingQueue(std::function<void()> job, const std::string& name) const {
    if (const auto queue = parentProcessingQueue()) {
        auto operation = ns::BlockOperation::create(std::move(job));
        operation->setName(name);
        queue->addOperation(operation);
    } else {
        job();
    }
}

void VXIPEffect::parameterUpdated(const std::shared_ptr<VXIPParameter>& parameter) {
    if (!parameters_ || !parameter) return;
    // Looks the object up by pointer, not by identifier; a parameter that belongs to another
    // effect is ignored.
    const auto it = std::find(parameters_->begin(), parameters_->end(), parameter);
    if (it == parameters_->end()) return;
    const std::size_t index = std::size_t(it - parameters_->begin());
    // Value, type and data are copied here, on the calling side, so the queued job carries the
    // state at the time of this call and never touches the parameter object.
    const float value = float(parameter->value());
    const uint64_t type = parameter->optionalDataType();
    const auto data = parameter->optionalData();

    // A file parameter reaches the library by its path as given: the layer, not the effect, keeps
    // its own copy of a texture in the history resources (VXIPLayer+Texture).
    std::string resolvedPath;
    if (data && type == VXParameterOptionalDataFilePath) {
        resolvedPath = data->stringValue();
    } else if (data && type == VXParameterOptionalDataFileRecord && data->asDictionary()) {
        if (const ns::Value* p = ns::find(*data->asDictionary(), VXParameterOptionalDataPathKey))
            resolvedPath = p->stringValue();
    }

    // A weak pointer keeps waiting jobs from prolonging the effect's life; once the effect is gone
    // they do nothing.
    std::weak_ptr<VXIPEffect> weak = weak_from_this();
    runOnProcessingQueue(
        [weak, index, value, type, data, resolvedPath] {
            const auto self = weak.lock();
            if (!self) return;
            // The list is read when the job runs, not when it is queued. setParameters takes the
            // whole list, so an older copy would undo what earlier jobs wrote to other entries.
            std::vector<vexa::Parameter> current = self->cppEffect_->getCurrentParameters();
            if (index >= current.size()) return;
            vexa::Parameter& p = current[index];
            p.setValue(value);
            // Clears the old optional data first, so data that was removed, has a type outside 1
            // to 5 or cannot be converted leaves an empty list instead of the previous content.
            p.setOptionalData(std::vector<float>{});
            if (data && type >= 1 && type <= 5) {
                bool set = false;
                auto converted = libraryOptionalData(type, *data, resolvedPath, set);
                if (set) p.setOptionalData(converted);
            }
            self->cppEffect_->setParameters(current);
        },
        "Parameter update");
}

void VXIPEffect::updateParametersContextWithOriginalImage(const std::shared_ptr<vexa::Image>& image) {
    std::weak_ptr<VXIPEffect> weak = weak_from_this();
    const std::string name = "Parameters context";
    runOnProcessingQueue(
        [weak, image, name] {
            const auto self = weak.lock();
            if (!self) return;
            // Values are read before the new context goes in and written onto the list read after
            // it. Only the value is carried over; the rest of each entry stays as the library
            // gives it under the new context.
            const auto old = self->cppEffect_->getCurrentParameters();
            self->cppEffect_->setParametersContext(
                std::make_shared<const vexa::EffectParametersContext>(vexa::EffectParametersContext{image}));
            auto fresh = self->cppEffect_->getCurrentParameters();
            // Values are paired by position, which means nothing once the counts differ. The new
            // context stays installed and no old value is written.
            if (fresh.size() != old.size()) {
                VXSLOG("Error: %s", name.c_str());
                return;
            }
            for (std::size_t i = 0; i < fresh.size(); ++i) fresh[i].setValue(old[i].value);
            self->cppEffect_->setParameters(fresh);
        },
        name);
}

void VXIPEffect::updateParameters() {
    if (!parameters_) return;
    // Queues one job per parameter, whether or not it changed, which brings the library effect
    // back in line with the objects.
    for (const auto& p : *parameters_) parameterUpdated(p);
}

void VXIPEffect::resetParams() {
    if (parameters_)
        for (const auto& p : *parameters_) p->reset();
    // Posted once, after the last reset, and also when the effect has no parameters.
    ns::MainQueue::postNotification(kVXEffectResetParams, this);
}

void VXIPEffect::resetParamsWithIdentifiers(const std::set<std::string>& identifiers) {
    if (!parameters_) return;
    for (const auto& p : *parameters_)
        if (p->identifier() && identifiers.count(*p->identifier())) p->reset();
}

void VXIPEffect::copyParamsFromEffect(const VXIPEffect& other, bool overrideNonDefault) {
    auto copyGroups = [&](const Groups& mine, const Groups& theirs) {
        // Groups are paired by position, so a list of another length is skipped as a whole rather
        // than copied in part.
        if (mine.size() != theirs.size()) return;
        for (std::size_t i = 0; i < mine.size(); ++i)
            if (mine[i] && theirs[i]) mine[i]->copyParamsFromTabGroup(*theirs[i], overrideNonDefault);
    };
    copyGroups(tabGroups_, other.tabGroups_);
    copyGroups(popupMenuGroups_, other.popupMenuGroups_);
    if (ungrouppedParameters_.size() == other.ungrouppedParameters_.size())
        for (std::size_t i = 0; i < ungrouppedParameters_.size(); ++i)
            ungrouppedParameters_[i]->copyValuesFromParameter(*other.ungrouppedParameters_[i], overrideNonDefault);
    // An unset list counts as zero, so the loop below never dereferences it.
    const std::size_t mine = parameters_ ? parameters_->size() : 0;
    const std::size_t theirs = other.parameters_ ? other.parameters_->size() : 0;
    if (mine == theirs)
        for (std::size_t i = 0; i < mine; ++i) {
            const auto& own = (*parameters_)[i];
            const auto& from = (*other.parameters_)[i];
            // A value the source took from a preset does not replace one that this effect marks as
            // not to be reset.
            if (from->fillFromPreset() && own->doNotReset()) continue;
            own->copyValuesFromParameter(*from, overrideNonDefault);
        }
    // Copied in every case, even when different lengths made the code above skip a list.
    selectedPresetId_ = other.selectedPresetId_;
}

void VXIPEffect::activatePreset(const std::shared_ptr<VXEffectPreset>& preset) {
    // Accepts only a preset object from this effect's own list, compared by pointer.
    if (!preset || std::find(presets_.begin(), presets_.end(), preset) == presets_.end()) return;
    // Registered before the first value changes, so the history entry comes ahead of the edits it
    // names.
    if (const auto manager = historyManager()) manager->registerHistoryWithActionName("Preset " + fullName() + ": Activated");
    if (!parameters_) return;
    for (const auto& p : *parameters_) {
        // Given at least one entry, a parameter ends at the value of the first entry that names
        // it, or at its default when none does.
        for (const auto& entry : preset->parameters) {
            p->setValue(p->defaultValue());
            if (p->identifier() && entry.identifier == *p->identifier()) {
                p->setValue(entry.value);
                break;
            }
        }
    }
}

bool VXIPEffect::syncWithEffect(const std::shared_ptr<VXIPEffect>& other) {
    if (!other) {
        syncEffect_.reset();
        return false;
    }
    if (syncEffect_.lock() == other) return true;
    // The link is set before the checks and each failed check clears it, so after a call
    // syncEffect() yields an effect only if the result was true.
    syncEffect_ = other;
    if (other->identifier_ != identifier_) {
        VXSLOG("Error: different identifiers.");
        syncEffect_.reset();
        return false;
    }
    const std::size_t mine = parameters_ ? parameters_->size() : 0;
    const std::size_t theirs = other->parameters_ ? other->parameters_->size() : 0;
    if (mine != theirs) {
        VXSLOG("Error: different parameters count.");
        syncEffect_.reset();
        return false;
    }
    for (std::size_t i = 0; i < mine; ++i)
        if (!(*parameters_)[i]->syncWithParameter((*other->parameters_)[i])) {
            syncEffect_.reset();
            return false;
        }
    return true;
}

uint64_t VXIPEffect::hash() const {
    uint64_t h = 0, m = 1;
    if (parameters_)
        for (const auto& p : *parameters_) {
            // The growing factor makes the order count. Parameter hashes 3 and 5 give 30 ^ 500 =
            // 490, while 5 and 3 give 50 ^ 300 = 286. No parameters give 0.
            m *= 10;
            h ^= p->hash() * m;
        }
    return h;
}

bool VXIPEffect::hasChanges() const {
    if (!parameters_) return false;
    for (const auto& p : *parameters_) {
        if (p->value() != p->defaultValue()) return true;
        // Optional data counts as a change even while the value is still the default.
        if (p->optionalData()) return true;
    }
    return false;
}

const std::string& VXIPEffect::idForPreset() const {
    // Computed on first use and kept, which works because identifier_ is fixed at construction.
    // The rfind call with position 0 tests for a prefix, so an identifier with "VEXARaw" further
    // in is left as it is.
    if (!idForPreset_)
        idForPreset_ = identifier_.rfind("VEXARaw", 0) == 0 ? VXStringAdditions::replacingAll(identifier_, "VEXARaw", "VEXA") : identifier_;
    return *idForPreset_;
}

std::optional<ns::Value> VXIPEffect::valueForKeyPath(const std::string& keyPath) const {
    // Splits at the first dot only: "radius.a.b" asks parameter "radius" for "a.b". If that
    // parameter has no answer, the search ends with nothing, since none of the effect's own keys
    // contains a dot.
    const std::size_t dot = keyPath.find('.');
    if (dot != std::string::npos && parameters_) {
        const std::string head = keyPath.substr(0, dot);
        for (const auto& p : *parameters_)
            if (p->identifier() == head) {
                if (auto v = p->valueForKeyPath(keyPath.substr(dot + 1))) return v;
                break;
            }
    }
    if (keyPath == "identifier") return identifier_;
    if (keyPath == "name") return name_;
    if (keyPath == "idForPreset") return idForPreset();
    if (keyPath == "selectedPresetId") return selectedPresetId_ ? std::optional<ns::Value>(*selectedPresetId_) : std::nullopt;
    if (keyPath == "separatable") return separatable_;
    if (keyPath == "hasChanges") return hasChanges();
    return std::nullopt;
}

void VXIPEffect::childWillChangeState(const void* child, const ns::Dictionary& info) {
    if (const auto p = parent_.lock()) p->childWillChangeState(child, info);
}

void VXIPEffect::childDidChangeState(const void* child, const ns::Dictionary& info) {
    std::shared_ptr<VXIPParameter> parameter;
    // The child pointer is only compared, never dereferenced. A child that is not in the list
    // still gets reported upwards and posted, but without the changed-parameter key.
    if (parameters_)
        for (const auto& p : *parameters_)
            if (p.get() == child) parameter = p;
    // Comes before the parent is told, so work the parent then adds to the same queue stands
    // behind this update.
    if (parameter) parameterUpdated(parameter);
    ns::Dictionary extended = info;
    extended[kVXEffectIDUserInfoKey] = identifier_;
    // The parent sees this effect as the changed child, with the effect's identifier added to a
    // copy of the info.
    if (const auto p = parent_.lock()) p->childDidChangeState(this, extended);
    ns::Dictionary userInfo;
    if (parameter) userInfo[kVXChangedParameterUserInfoKey] = ns::Value::object(parameter);
    ns::MainQueue::postNotification(kVXEffectParameterDidChange, this, userInfo);
}

void VXIPEffect::childInvalidated(const void*) {
    if (const auto p = parent_.lock()) p->childInvalidated(this);
}

std::shared_ptr<ns::OperationQueue> VXIPEffect::parentProcessingQueue() const {
    // Asked anew on each call, so a change of parent takes effect at once. Without a parent the
    // result is null and runOnProcessingQueue runs its jobs directly.
    const auto p = parent_.lock();
    return p ? p->parentProcessingQueue() : nullptr;
}

std::shared_ptr<VXHistoryManagerProtocol> VXIPEffect::historyManager() const {
    const auto p = parent_.lock();
    return p ? p->historyManager() : nullptr;
}

std::string VXIPEffect::fullName() const {
    const auto p = parent_.lock();
    if (p) {
        std::string n = p->fullName();
        // A non-empty name from the parent wins; the effect's own name is the fallback.
        if (!n.empty()) return n;
    }
    return name_;
}

std::string VXIPEffect::tableFileFailure(const std::string& path) const {
    // The library effect's own id decides here, not identifier_.
    if (!cppEffect_ || cppEffect_->id() != vexa::kLUTMappingEffectIdentifier) return {};
    return vexa::lutTableFailure(path);
}
