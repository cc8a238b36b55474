#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vexa/core/VexaContext.h>
#include <vexa/effects/Effect.h>
#include <vexa/effects/Parameter.h>

namespace vexa {

// How an effect turns a slider into a strength: Effect::Parameters::_mapParameter with these
// values at the slider's minimum, maximum and centre.
struct SliderMapping {
    float atMin;
    float atMax;
    float atCentre;
};

// A default that holds only while one host application has loaded the library.
struct HostDefault {
    ApplicationContext host;
    float value;
};

// One slider of an effect: the parameter's name, range and default, whether the interface hides
// it, the mapping the effect reads it through when it reads it mapped, another default for one
// host, and the structured data the parameter starts with.
struct SliderRow {
    const char* name;
    float minValue;
    float maxValue;
    float defaultValue;
    bool hidden = false;
    std::optional<SliderMapping> mapping = std::nullopt;
    std::optional<HostDefault> inHost = std::nullopt;
    ParameterOptionalData data = {};

    float defaultIn(ApplicationContext host) const {
        return inHost && inHost->host == host ? inHost->value : defaultValue;
    }
};

// What an effect does with light above 1, as a merged HDR holds it.
enum class LightAboveOne {
    Keep,   // passes it on: at its defaults and mid-points the input's light above 1 stays there
    Bound,  // may compress it, within the effect's output bound
    Clip,   // clips it: nothing above 1 comes out
};

// How far an effect's own look may take a picture's values beyond the input's range, whatever
// its sliders, and which of its sliders set a place, a size or a kind rather than a strength
// (a strength slider changes the picture more the further it moves from its default).
//
// Both limits are relative to the input's range, so that they hold on any picture rather than on
// the one they were measured on: the largest value at most `headroom` times the input's largest
// (or 1), the smallest at most `undershoot` times that below the input's smallest (or 0).
// An effect that declares nothing keeps every value within the input's range and makes no
// specks; one that goes beyond says by how much, from what it does.
//
// Which way an effect moves each channel of each pixel, whatever its sliders, where it says so.
enum class Direction {
    Any,
    Darkens,        // never raises a channel
    Lightens,       // never lowers one
    FollowsSlider,  // below its strength sliders' defaults never raises a channel, above never lowers one
};

struct OutputBound {
    LightAboveOne light = LightAboveOne::Keep;
    float headroom = 1.0f;
    float undershoot = 0.0f;
    float specks = 0.002f;    // the share of isolated specks (coloured or lone pixels) its look may make
    std::vector<const char*> placeSliders = {};
    Direction direction = Direction::Any;
    // A region renders as that part of the whole picture would (an effect that scales by a peak
    // takes the whole picture's, not the region's own).
    bool regionOfWhole = false;
};

// What an effect is, declared once: the factory's identifier, one row per slider, in the order
// of the parameter list, and the bound of its output. The effect's constructor, its defaults,
// the parameter check, the factory and the framework's parameter nodes all read it.
struct EffectDescription {
    const char* identifier;
    std::vector<SliderRow> sliders;
    OutputBound output = {};

    // The rows as parameters at their defaults for `host`.
    std::vector<Parameter> defaultParameters(ApplicationContext host) const;
    std::vector<Parameter> defaultParameters() const { return defaultParameters(currentApplicationContext()); }
};

// The rows of several descriptions one after the other, for a composite whose parameter list
// joins its children's.
std::vector<SliderRow> joinedRows(std::initializer_list<const EffectDescription*> parts);

// The bound of a composite whose steps `parts` can each take the light further in turn: the
// product of their headrooms, the largest of their undershoots and speck shares.
OutputBound chainedBound(LightAboveOne light, std::initializer_list<const EffectDescription*> parts);

// The base of an effect that has a description: Self::description() returns it (a static
// object). The identifier and the defaults come from it; the list of defaults is built once for
// each host. Base is Effect or a composite, whose constructor takes the identifier first.
template <typename Self, typename Base = Effect>
class DescribedEffect : public Base {
public:
    template <typename... Args>
    explicit DescribedEffect(Args&&... args) : Base(Self::description().identifier, std::forward<Args>(args)...) {
        this->setParametersDefault();
    }

    std::vector<Parameter> getDefaultParameters() const override { return defaults(); }

    static const std::vector<Parameter>& defaults() {
        static const std::array<std::vector<Parameter>, kHosts> lists = [] {
            std::array<std::vector<Parameter>, kHosts> out;
            for (size_t h = 0; h < kHosts; ++h) out[h] = Self::description().defaultParameters(ApplicationContext(h));
            return out;
        }();
        const size_t host = size_t(currentApplicationContext());
        return lists[host < kHosts ? host : size_t(ApplicationContextCorvaneHDR)];
    }

protected:
    // The slider of row `row` of the description, through the row's mapping (its centre when
    // the list has no such slider).
    float mappedSlider(size_t row) const {
        const SliderRow& r = Self::description().sliders[row];
        const SliderMapping& m = *r.mapping;
        return Effect::Parameters::_mapParameter(Effect::Parameters::get(this->parameters, r.name), m.atMin, m.atMax,
                                                 m.atCentre);
    }

private:
    static constexpr size_t kHosts = size_t(ApplicationContextVelmora) + 1;
};

}  // namespace vexa
