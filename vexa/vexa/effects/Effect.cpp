/*
 * Supplies what image effects share: parameter handling, layered settings, helpers for input and
 * output images, and the wrapper that runs an effect. processImageWrapper rebuilds the settings
 * first, because they decide whether it takes the process-wide lock and whether it logs timings,
 * and then calls the derived class's processImage. Parameter lists enter through setParameters,
 * which falls back to the defaults when a list does not fit.
 */
#include <vexa/effects/Effect.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>

#include <boost/timer/timer.hpp>

#include <vexa/core/Diagnostics.h>
#include <vexa/effects/EffectFactory.h>
#include <vexa/effects/EffectSettingsTree.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/utils/Settings/TuningTree.h>
#include <vexa/utils/Log/Log.h>
#include <vexa/utils/Settings/Settings.h>

namespace vexa {

namespace {

// Serialises the effects whose settings ask for it. Recursive, because a composite that asks
// for it runs its children (which may ask too) on the thread that already holds it.
std::recursive_mutex& serialProcessingMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

bool pathExists(const std::string& path) {
    // The error_code overload makes a failed query read as a missing file instead of throwing.
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

}  // namespace

float Effect::Parameters::_mapParameter(const Parameter& p, float atMin, float atMax, float atCentre) {
    const float c = (p.minValue + p.maxValue) * 0.5f;
    // An empty or reversed range must be caught before the divisions below. For a range of 0 to
    // 100 mapped to 0, 1 and 3 at minimum, centre and maximum, 25 gives 0.5 and 75 gives 2. Values
    // outside the range are not clamped but continue the nearer line.
    if (!(p.maxValue > p.minValue)) return atCentre;
    if (p.value < c) return atMin + (p.value - p.minValue) * ((atCentre - atMin) / (c - p.minValue));
    return atCentre + (p.value - c) * ((atMax - atCentre) / (p.maxValue - c));
}

float Effect::Parameters::_mapParameter(const Parameter* p, float atMin, float atMax, float atCentre) {
    return p ? _mapParameter(*p, atMin, atMax, atCentre) : atCentre;
}

const Parameter* Effect::Parameters::get(const std::vector<Parameter>& list, const std::string& name) {
    const Parameter* p = findParameterByName(list, name);
    // A name the list lacks is a fault of the effect's code or of a stored list: worth seeing.
    if (!p) writeDiagnostic("Warning! Mapping parameter '" + name + "' is incorrect");
    return p;
}

float Effect::Parameters::mapped(const std::vector<Parameter>& list, const std::string& name, float atMin, float atMax,
                                 float atCentre) {
    return _mapParameter(get(list, name), atMin, atMax, atCentre);
}

Effect::Effect() : identifier("VEXAEffect") {}

Effect::Effect(const std::string& id) : identifier(id) {}

Effect::~Effect() = default;

// The parameters go through setParameters, so a list that does not fit the new effect leaves it
// with its defaults. The effect context and additional settings are not handed on here.
std::shared_ptr<Effect> Effect::clone() const {
    std::shared_ptr<Effect> copy = EffectFactory::instance().makeEffectWithID(identifier, parametersContext);
    if (copy) copy->setParameters(getCurrentParameters());
    return copy;
}

void Effect::setParametersDefault() {
    parameters = getDefaultParameters();
    needRecompute = true;
}

void Effect::setParametersTest(int n) {
    setParametersDefault();
    Parameter* p = findParameterByName(parameters, "Amount");
    if (!p && !parameters.empty()) p = &parameters.front();
    if (!p) return;
    // Approaches full strength as n grows: n = 0 gives 0.7 and n = 1 about 0.89, so a range of 0
    // to 100 is set to 70 and 89. Negative n falls below 0.7, and the clamp stops it at 0.
    const double t = (1.0 - std::exp(-double(n))) * double(0.3f) + double(0.7f);
    const float strength = std::clamp(float(t), 0.0f, 1.0f);
    p->setValue(p->minValue + (p->maxValue - p->minValue) * strength);
}

void Effect::setParametersContext(EffectParametersContextPtrConst context) {
    // The context is stored first, so that a getDefaultParameters that reads it sees the new one.
    // Earlier parameter values are lost, so set the context before the parameters.
    parametersContext = std::move(context);
    parameters = getDefaultParameters();
}

bool Effect::isNeedProcessing() const {
    // Looks at the parameters' changed flags and not at needRecompute; an empty list gives false.
    return std::any_of(parameters.begin(), parameters.end(), [](const Parameter& p) { return p.changed; });
}

void Effect::setAdditionalSettings(std::shared_ptr<const EffectAdditionalSettings> s) {
    additionalSettings = std::move(s);
}

// Without an effect context the answer is false.
bool Effect::cachingAllowed() const { return effectContext && effectContext->useCache && !effectContext->exportMode; }

bool Effect::hasLayerInput(const EffectCallContext& ctx) const {
    return effectContext && effectContext->layerInput && ctx.input &&
           effectContext->layerInput->size() == ctx.input->size();
}

ImageDataPtrConst Effect::workingImage(const EffectCallContext& ctx) const {
    return hasLayerInput(ctx) ? ImageDataPtrConst(effectContext->layerInput) : ctx.input;
}

float Effect::callScale(const EffectCallContext& ctx) {
    if (!ctx.image || ctx.roi.width <= 0) return 1.0f;
    // A picture 4000 wide shown through a rectangle 1000 wide gives 4. The guard above also keeps
    // a zero width out of the division.
    return float(ctx.image->width()) / float(ctx.roi.width);
}

void Effect::outputAtInputSize(EffectCallContext& ctx) {
    // Needs ctx.input to be set. An output that already fits is kept along with its old pixels, so
    // the caller must write all of them.
    if (!ctx.output || ctx.output->size() != ctx.input->size())
        ctx.output = std::make_shared<ImageData>(ctx.input->size(), ctx.input->colorProfileType());
}

ImageDataPtrConst Effect::inputApartFromOutput(EffectCallContext& ctx) {
    // A copy only when output and input are one image, which already has the input's size.
    const ImageDataPtrConst input =
        ctx.output.get() == ctx.input.get() ? std::make_shared<ImageData>(*ctx.input) : ctx.input;
    outputAtInputSize(ctx);
    return input;
}

void Effect::setEffectContext(std::shared_ptr<EffectContext> context) { effectContext = std::move(context); }

void Effect::readSettings(std::string name) {
    if (name.empty()) name = identifier;
    const boost::property_tree::ptree& global = vexa::settings();
    // The separator makes a dotted name descend into nested sections. A missing section merges as
    // an empty tree.
    const auto section = global.get_child_optional(boost::property_tree::ptree::path_type(name, '.'));
    // A reference into settings, so the settings.get calls below already see what has been merged.
    // Starting again from the global tree drops keys left by an earlier run.
    boost::property_tree::ptree& tree = EffectSettingsTree::of(settings);
    tree = mergePropertyTrees(global, section ? *section : boost::property_tree::ptree());

    const std::string ownFile = settings.get<std::string>("settings_file", "");
    // A settings_file that is named but does not exist falls through to the directory lookup,
    // which goes by identifier even when another section name was passed.
    if (pathExists(ownFile)) {
        tree = mergePropertyTrees(tree, read_property_tree(ownFile));
    } else {
        const std::string dir = global.get<std::string>("effects_config_dir", "");
        if (!dir.empty()) {
            const std::string file = (std::filesystem::path(dir) / (identifier + ".json")).string();
            if (pathExists(file)) tree = mergePropertyTrees(tree, read_property_tree(file));
        }
    }
    verboseLevel = settings.get<int32_t>("verbose_level", 0);
}

void Effect::setParameters(const std::vector<Parameter>& list) {
    if (list.empty()) {
        setParametersDefault();
        needRecompute = true;
        return;
    }
    if (checkParameters(list)) {
        // The caller may pass this effect's own list, in which case there is nothing to copy.
        if (&list != static_cast<const std::vector<Parameter>*>(&parameters)) parameters = list;
        needRecompute = true;
        return;
    }
    writeDiagnosticAs("void vexa::Effect::setParameters(const std::vector<Parameter> &)",
                      "Parameters is invalid! Effect will be processed with default parameters");
    setParametersDefault();
    needRecompute = true;
}

bool Effect::checkParameters(const std::vector<Parameter>& list) const {
    // The second size test keeps parameters[i] in range below, so a list is accepted only once
    // parameters has been filled. The check is by position and type, so the order of entries
    // matters.
    if (list.size() != getDefaultParameters().size() || list.size() != parameters.size()) return false;
    for (size_t i = 0; i < list.size(); ++i)
        if (!parameters[i].isSameType(list[i])) return false;
    return true;
}

bool Effect::processImageWrapper(EffectCallContext& ctx) {
    // Starts counting here, so the wall time covers reading the settings and waiting for the lock
    // as well as the processing.
    boost::timer::cpu_timer timer;
    readSettings("");

    std::unique_lock<std::recursive_mutex> serial;
    // The lock is held until the function returns, on failure and on exceptions too. Effects that
    // do not ask for it never wait, so they can still run beside one that holds it.
    if (settings.get<bool>("disable_parallel_processing", false))
        serial = std::unique_lock<std::recursive_mutex>(serialProcessingMutex());

    const bool ok = processImage(ctx);
    // The input may be unset, in which case the log lines report 0 x 0.
    const int width = ctx.input ? ctx.input->width() : 0;
    const int height = ctx.input ? ctx.input->height() : 0;
    if (!ok) {
        LogWarning("%s processing %d x %d image failed!", identifier.c_str(), width, height);
        return false;
    }
    // Stops the clock before the settings lookups and formatting, which would otherwise count
    // towards the effect.
    timer.stop();
    if (settings.get<bool>("log_effect_performance", false)) {
        const short places = settings.get<short>("effect_timer.decimal_places", 3);
        const std::string format =
            settings.get<std::string>("effect_timer.format", "%ws wall, %us user + %ss system = %ts CPU (%p%)");
        const std::string times = boost::timer::format(timer.elapsed(), places, format);
        LogPerformance("%s on %d x %d elapsed time: %s", identifier.c_str(), width, height, times.c_str());
    }
    return true;
}

}  // namespace vexa
