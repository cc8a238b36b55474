#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vexa/core/Geometry.h>
#include <vexa/effects/EffectContext.h>
#include <vexa/effects/EffectSettings.h>
#include <vexa/effects/Parameter.h>

namespace vexa {

template <size_t N>
class EffectsArray;

// Base of every image effect: an identifier (the factory key), an ordered parameter list
// validated against the effect's defaults, a need-recompute flag, the contexts its owners hand
// it, and per-effect settings rebuilt at every run. Owners run an effect only through
// processImageWrapper. One caller drives an effect at a time; the base takes no lock.
class Effect {
public:
    // The parameter list, with the mapping helper effects use to turn user values into strengths.
    class Parameters : public std::vector<Parameter> {
    public:
        using std::vector<Parameter>::vector;
        Parameters() = default;
        Parameters(std::vector<Parameter> list) : std::vector<Parameter>(std::move(list)) {}

        // Piecewise linear: [min, centre) onto [atMin, atCentre), [centre, max] onto
        // [atCentre, atMax]. A parameter without range gives atCentre.
        static float _mapParameter(const Parameter& p, float atMin, float atMax, float atCentre);
        // A missing parameter (null from get) maps to atCentre, the neutral strength.
        static float _mapParameter(const Parameter* p, float atMin, float atMax, float atCentre);

        // The first parameter named exactly `name`; null, with a warning line, when there is none.
        static const Parameter* get(const std::vector<Parameter>& list, const std::string& name);

        // The slider `name` of `list` mapped as above: get, then _mapParameter, so a missing one
        // warns and gives atCentre. Effects read their sliders through this.
        static float mapped(const std::vector<Parameter>& list, const std::string& name, float atMin, float atMax,
                            float atCentre);
        float mapped(const std::string& name, float atMin, float atMax, float atCentre) const {
            return mapped(*this, name, atMin, atMax, atCentre);
        }
    };

    Effect();
    explicit Effect(const std::string& identifier);
    virtual ~Effect();

    virtual void clearCache() {}
    virtual bool processImage(EffectCallContext& ctx) = 0;
    // A new effect of the same kind from the factory, with a copy of these parameters; empty
    // when the factory does not know the identifier.
    virtual std::shared_ptr<Effect> clone() const;
    virtual void setParametersDefault();
    // Sets "Amount" (or the first parameter) to a test strength that grows with n.
    virtual void setParametersTest(int n);
    virtual void setParametersContext(EffectParametersContextPtrConst context);
    virtual std::vector<Parameter> getDefaultParameters() const = 0;
    virtual bool isNeedProcessing() const;
    virtual void setAdditionalSettings(std::shared_ptr<const EffectAdditionalSettings> settings);
    virtual Rect getInRectForOutRect(Rect rect) const { return rect; }
    virtual Rect getOutRectForInRect(Rect rect) const { return rect; }
    virtual void setEffectContext(std::shared_ptr<EffectContext> context);
    // Rebuilds `settings`: global tree, then its section `name` (the identifier when empty),
    // then the effect's own file ("settings_file", else "effects_config_dir"/<identifier>.json).
    virtual void readSettings(std::string name);

    std::string id() const { return identifier; }
    std::vector<Parameter> getCurrentParameters() const { return parameters; }
    // An empty list resets to the defaults; a list that does not match the defaults entry by
    // entry is refused with a diagnostic and the defaults are used.
    void setParameters(const std::vector<Parameter>& list);
    bool checkParameters(const std::vector<Parameter>& list) const;

    // Reloads the settings, optionally serialises behind the process-wide lock, times and logs.
    bool processImageWrapper(EffectCallContext& ctx);

    bool isNeedRecompute() const { return needRecompute; }
    void setNeedRecompute(bool value) { needRecompute = value; }

protected:
    // Results may be kept between renders: the effect context asks for it and this is no export.
    bool cachingAllowed() const;
    // The layer's working picture from the effect context when it has the input's size, else
    // the input itself.
    ImageDataPtrConst workingImage(const EffectCallContext& ctx) const;
    // The effect context holds a layer input of the input's size (workingImage returns it).
    bool hasLayerInput(const EffectCallContext& ctx) const;
    // Source width over the width of the call's rectangle, so that radii measured on the whole
    // picture come out alike at every preview size; 1 without a source image.
    static float callScale(const EffectCallContext& ctx);
    // Makes sure the output exists at the input's size, for passes that write every pixel of it:
    // a missing or differently sized output is replaced by a new one of the input's profile.
    static void outputAtInputSize(EffectCallContext& ctx);
    // For passes that write the output before they have read all of the input: the output as
    // outputAtInputSize leaves it, and the input, or a copy of it when the two are one image.
    static ImageDataPtrConst inputApartFromOutput(EffectCallContext& ctx);

    int32_t verboseLevel = 0;
    std::shared_ptr<EffectContext> effectContext;
    std::string identifier;
    Parameters parameters;
    bool needRecompute = true;
    std::shared_ptr<const EffectAdditionalSettings> additionalSettings;
    EffectParametersContextPtrConst parametersContext;
    EffectSettings settings;

    // Composites push their values into their children's lists.
    template <size_t N>
    friend class EffectsArray;
};

using EffectPtr = std::shared_ptr<Effect>;

}  // namespace vexa
