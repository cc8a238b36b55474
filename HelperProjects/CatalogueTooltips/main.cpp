// Writes the catalogue's tooltip pictures, Resources/Images/<InfoImageName>_after.png: the
// shipped sample photograph (Resources/Sample Image, the 0 EV frame, itself made by
// scripts/make-sample-brackets.py) at the tooltip's size, its left half as it is and its right
// half through the filter, so one picture shows before and after. Each filter is rendered by
// the framework's own processor from its catalogue entry, its sliders pushed until the picture
// visibly changes (the first shown slider 35 % of the way to its farther end, then the next
// one, ...; then, where that changed nothing, each slider all the way, a choice of kinds to its
// first kind; then the other looks of a choice of looks; a noise filter's two-sided slider goes
// to its smoothing side; the curve filter gets an S-curve, the LUT filter a shipped LUT, the
// clone filter a shifted source). A filter whose effect is too fine for the whole picture at
// 180 x 120 shows a 180 x 120 crop of the photograph at 100 % instead, where it shows most; one
// that shows nothing on the sample is shown on the sample four times larger, then on that with
// grain. Rerun after changing the catalogue or the sample:
//   build/HelperProjects/CatalogueTooltips/vx_catalogue_tooltips .
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/URL.h"
#include "Platform/ImageIO/Image.h"
#include "Platform/VXClasses/NSBundle+VXAdditions.h"
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXIPProcessParams.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"
#include "VXCore/ImageProcessing/VXVexaService.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 180, kHeight = 120;  // the tooltip shows its picture at 180 x 120

// Where fine detail is shown at 100 %, as the crop's centre in fractions of the picture: its
// middle (the sun behind the tree), then the house's windows over the chequered grass, whose
// edges and texture the detail and noise filters work on.
constexpr double kCropCentres[][2] = {{0.5, 0.5}, {0.26, 0.72}};

// The processor's picture with the active layer's filters, 8-bit sRGB, as a QImage: the whole
// picture fitted into the tooltip, or (crop >= 0) the tooltip's size at 100 % round that crop's
// centre; the whole picture at another size when asked.
QImage render(VXVexaProcessor& processor, int crop = -1, ns::Size size = {double(kWidth), double(kHeight)}) {
    const ns::Size area = processor.canvasSize();
    auto params = VXIPProcessParams::defaultParams();
    params.rect = crop >= 0 ? ns::Rect{{std::floor(area.width * kCropCentres[crop][0] - kWidth / 2.0),
                                        std::floor(area.height * kCropCentres[crop][1] - kHeight / 2.0)},
                                       {double(kWidth), double(kHeight)}}
                            : ns::Rect{{0, 0}, {area.width, area.height}};
    params.fitSize = size;
    params.isAsync = false;
    params.clampResult = true;
    QImage out;
    std::atomic<bool> done = false;
    // A synchronous render hands parts of its work to the main thread: it runs on its own
    // thread while this one pumps the main queue.
    std::thread worker([&] {
        processor.processImageWithParams(params, [&](std::shared_ptr<VXImageProtocol> result, auto, auto, auto, ns::Size, ns::Rect) {
            const imageio::ImageRef bitmap = result ? result->CGImageWithColorspace(VXImageColorSpaceSRGB, 8) : nullptr;
            if (!bitmap || bitmap->bitsPerComponent != 8) return;
            QImage image(int(bitmap->width), int(bitmap->height), QImage::Format_RGB888);
            const std::size_t n = bitmap->componentsPerPixel();
            for (std::size_t y = 0; y < bitmap->height; ++y) {
                const uint8_t* row = bitmap->pixels.data() + y * bitmap->bytesPerRow;
                uint8_t* to = image.scanLine(int(y));
                for (std::size_t x = 0; x < bitmap->width; ++x)
                    for (int c = 0; c < 3; ++c) to[3 * x + c] = row[x * n + std::size_t(n >= 3 ? c : 0)];
            }
            out = image.scaled(int(size.width), int(size.height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        });
        done = true;
    });
    ns::RunLoop::main().runUntil([&] { return done.load(); }, std::chrono::seconds(600));
    worker.join();
    return out;
}

double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uint8_t* p = a.constScanLine(y);
        const uint8_t* q = b.constScanLine(y);
        for (int i = 0; i < a.width() * 3; ++i) sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (a.width() * a.height() * 3.0);
}

// Left half before, right half after, a thin light line between them.
QImage split(const QImage& before, const QImage& after) {
    QImage out = before.convertToFormat(QImage::Format_RGB888);
    QPainter p(&out);
    p.drawImage(QRect(kWidth / 2, 0, kWidth - kWidth / 2, kHeight), after, QRect(kWidth / 2, 0, kWidth - kWidth / 2, kHeight));
    p.fillRect(QRect(kWidth / 2, 0, 1, kHeight), QColor(235, 235, 235));
    return out;
}

// Whether a slider is pushed down rather than up: towards its farther end, or, for a noise
// filter (`smoothing`), a two-sided slider to its smoothing side.
bool downwards(const VXEffectParameterProtocol& p, bool smoothing) {
    if (smoothing && p.minValue() < p.defaultValue()) return true;
    return p.maxValue() - p.defaultValue() < p.defaultValue() - p.minValue();
}

// A slider pushed all the way; one of a few whole steps (a choice of kinds, 0 often being none)
// to its first kind instead.
double pushedAllTheWay(const VXEffectParameterProtocol& p, bool smoothing) {
    const bool steps = p.maxValue() - p.minValue() <= 10 && p.minValue() == std::floor(p.minValue()) &&
                       p.maxValue() == std::floor(p.maxValue()) && p.defaultValue() == std::floor(p.defaultValue());
    if (steps) return p.defaultValue() < p.maxValue() ? p.defaultValue() + 1 : p.defaultValue() - 1;
    return downwards(p, smoothing) ? p.minValue() : p.maxValue();
}

// What a filter needs besides sliders, as the user would give it: the master curve an S-curve,
// the LUT filter one of the shipped LUTs, the clone filter a source beside its target.
void needsInput(VXEffectParameterProtocol& p, const fs::path& root) {
    const std::string id = p.identifier().value_or("");
    if (id == "RGB")  // the master curve: [power, x0, y0, ...]
        p.setOptionalData(std::make_shared<const ns::Value>(ns::Array{0.5, 0.0, 0.0, 0.25, 0.15, 0.75, 0.88, 1.0, 1.0}),
                          VXParameterOptionalDataNumbers);
    if (id == "Texture") {
        const fs::path lut = root / "Resources" / "VEXAResources" / "CrossProcessing" / "Memphis.cube";
        p.setOptionalData(std::make_shared<const ns::Value>(ns::Dictionary{{VXParameterOptionalDataPathKey, lut.string()},
                                                                           {VXParameterOptionalDataOrigFileNameKey, "Memphis"}}),
                          VXParameterOptionalDataFileRecord);
    }
    if (id == "spx" || id == "spy") p.setValue(0.3);
    if (id == "cpx" || id == "cpy") p.setValue(0.6);
}

// A picture the filters are shown on: its processor, and the picture without filters, whole
// and in each crop.
struct Stage {
    std::shared_ptr<VXVexaProcessor> processor;
    std::shared_ptr<VXIPLayer> active;
    QImage before;
    std::vector<QImage> cropsBefore;

    static std::optional<Stage> open(const fs::path& file) {
        Stage stage;
        stage.processor = VXVexaProcessor::initWithURL(ns::URL::fileURLWithPath(file.string()));
        stage.active = stage.processor ? stage.processor->activeLayer() : nullptr;
        if (!stage.active) return std::nullopt;
        stage.active->setLayers({});
        stage.before = render(*stage.processor);
        if (stage.before.isNull()) return std::nullopt;
        for (int c = 0; c < int(std::size(kCropCentres)); ++c) stage.cropsBefore.push_back(render(*stage.processor, c));
        return stage;
    }
};

// The filter's picture before and after on a stage: the whole picture, or the crop where it
// shows most; before and after alike when it shows nothing there.
std::pair<QImage, QImage> shown(Stage& stage, const std::string& identifier, const fs::path& root) {
    VXVexaProcessor& processor = *stage.processor;
    const QImage& before = stage.before;
    auto layer = processor.effectsProvider().makeAdjustmentLayerWithIdentifier(identifier, stage.active);
    if (!layer) return {before, before};
    stage.active->setLayers({layer});
    // The picture keeps its own develop layer and only takes a new one's values: the develop
    // filter's sliders are those of the picture's, shown.
    if (identifier == kVXDevelopAdjustmentLayerIdentifier)
        if (const auto own = stage.active->developLayer()) {
            own->setHidden(false);
            layer = own;
        }
    std::vector<std::shared_ptr<VXEffectParameterProtocol>> sliders, choices;
    for (const auto& effect : layer->effects() ? *layer->effects() : std::vector<std::shared_ptr<VXIPEffect>>{})
        for (const auto& p : effect->parameters().value_or(VXIPEffect::Parameters{})) {
            needsInput(*p, root);
            // A switch that shows the filter's mask instead of its effect is no slider here.
            const bool showsMask = p->identifier().value_or("").find("Show") != std::string::npos;
            if (p->hidden() || showsMask || p->maxValue() <= p->minValue()) continue;
            // A choice of looks stays at its first look unless nothing else shows.
            const auto* parameter = dynamic_cast<const VXIPParameter*>(p.get());
            (parameter && parameter->discreteValues() && parameter->discreteValues()->size() > 1 ? choices : sliders).push_back(p);
        }
    // Each slider pushed where it shows more on `from` than `picture` does, else taken back.
    const auto push = [&](const std::shared_ptr<VXEffectParameterProtocol>& p, double to, const QImage& from, QImage& picture,
                          int crop) {
        const double was = p->value();
        p->setValue(to);
        const QImage pushed = render(processor, crop);
        if (meanDifference(from, pushed) > meanDifference(from, picture))
            picture = pushed;
        else
            p->setValue(was);
    };
    const bool smoothing = identifier.rfind("Denoise", 0) == 0;
    QImage after = render(processor);
    // 35 % of the way to the farther end, one slider after the other (a slider may only show
    // with the next one); then all the way, a choice of kinds (a few whole steps) to its first
    // kind, a push that shows less being taken back.
    for (const auto& p : sliders) {
        if (meanDifference(before, after) >= 3) break;
        const double up = p->maxValue() - p->defaultValue(), down = p->defaultValue() - p->minValue();
        p->setValue(downwards(*p, smoothing) ? p->defaultValue() - 0.35 * down : p->defaultValue() + 0.35 * up);
        after = render(processor);
    }
    for (const auto& p : sliders) {
        if (meanDifference(before, after) >= 3) break;
        push(p, pushedAllTheWay(*p, smoothing), before, after, -1);
    }
    // Then the other looks of a choice, the first that shows.
    for (const auto& p : choices) {
        const auto* parameter = dynamic_cast<const VXIPParameter*>(p.get());
        for (std::size_t look = 1; look < parameter->discreteValues()->size() && meanDifference(before, after) < 3; ++look)
            push(p, double(look) * parameter->discreteValuesMultiplier(), before, after, -1);
    }
    std::pair<QImage, QImage> result{before, after.isNull() ? before : after};
    // Detail that vanishes at the tooltip's scale shows at 100 %, in the crop where it shows
    // most, its sliders pushed all the way where that shows more there.
    if (meanDifference(before, after) < 1) {
        int best = 0;
        QImage cropAfter;
        for (int c = 0; c < int(stage.cropsBefore.size()); ++c) {
            const QImage rendered = render(processor, c);
            if (cropAfter.isNull() ||
                meanDifference(stage.cropsBefore[c], rendered) > meanDifference(stage.cropsBefore[best], cropAfter))
                best = c, cropAfter = rendered;
        }
        for (const auto& p : sliders) push(p, pushedAllTheWay(*p, smoothing), stage.cropsBefore[best], cropAfter, best);
        if (meanDifference(stage.cropsBefore[best], cropAfter) >= 1) result = {stage.cropsBefore[best], cropAfter};
    }
    stage.active->setLayers({});
    return result;
}

// The sample four times larger, for the detail and noise filters: their scales are set for
// photographs of many million pixels, and the clean 900 x 600 sample has neither detail at that
// scale nor noise to remove. With `grain` > 0 a fixed grain of that deviation (in 8-bit levels)
// is laid over it. Empty when it cannot be written.
fs::path largerSample(const QImage& sample, float grain, const fs::path& folder) {
    QImage big = sample.convertToFormat(QImage::Format_RGB888).scaled(sample.width() * 4, sample.height() * 4,
                                                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (grain > 0) {
        std::mt19937 random(81);
        std::normal_distribution<float> light(0.0f, grain), tint(0.0f, grain * 0.4f);
        for (int y = 0; y < big.height(); ++y) {
            uint8_t* row = big.scanLine(y);
            for (int x = 0; x < big.width(); ++x) {
                const float g = light(random);
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = uint8_t(std::clamp(std::lround(row[3 * x + c] + g + tint(random)), 0L, 255L));
            }
        }
    }
    const fs::path file = folder / (grain > 0 ? "larger-grainy-sample.png" : "larger-sample.png");
    return big.save(QString::fromStdString(file.string()), "PNG") ? file : fs::path();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SOURCE_FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const fs::path root = fs::absolute(argv[1]);
    ns::Bundle::setMainBundlePath(root.string());
    // The library finds its tables (cross-processing looks, textures, ...) as the application's does.
    VXVexaService::vexaInitWithResourcePath(VXBundleAdditions::vexaResourcesPath());
    const fs::path sample = root / "Resources" / "Sample Image" / "sample_bracket_2.tif";
    std::optional<Stage> plain = Stage::open(sample);
    if (!plain) {
        std::fprintf(stderr, "cannot open and render %s\n", sample.c_str());
        return 1;
    }
    const auto info = ns::PropertyListSerialization::propertyListWithContentsOfFile((root / "Resources" / "EffectsInfo.plist").string());
    const ns::Value* table = info && info->asDictionary() ? ns::find(*info->asDictionary(), "AdjustmentLayers") : nullptr;
    const ns::Dictionary* layers = table ? table->asDictionary() : nullptr;
    if (!layers) {
        std::fprintf(stderr, "no adjustment layers in EffectsInfo.plist\n");
        return 1;
    }
    // Where the plain sample shows nothing: the sample larger, then larger and grainy; each
    // opened when a filter first needs it.
    const float grains[] = {0.0f, 7.0f};
    std::optional<Stage> larger[std::size(grains)];
    const fs::path scratch = fs::temp_directory_path() / ("vx_catalogue_tooltips-" + std::to_string(::getpid()));
    std::set<std::string> written;
    int unchanged = 0, onLarger = 0;
    for (const auto& [identifier, entry] : *layers) {  // sorted by identifier: reruns give the same files
        const ns::Dictionary* d = entry.asDictionary();
        const ns::Value* name = d ? ns::find(*d, "InfoImageName") : nullptr;
        if (!name || name->stringValue().empty() || !written.insert(name->stringValue()).second) continue;
        auto [before, after] = shown(*plain, identifier, root);
        for (std::size_t i = 0; i < std::size(grains) && meanDifference(before, after) < 1; ++i) {
            if (!larger[i]) {
                fs::create_directories(scratch);
                const fs::path file = largerSample(render(*plain->processor, -1, plain->processor->canvasSize()), grains[i], scratch);
                larger[i] = file.empty() ? std::nullopt : Stage::open(file);
                if (!larger[i]) {
                    std::fprintf(stderr, "cannot make the larger sample\n");
                    return 1;
                }
            }
            auto [largerBefore, largerAfter] = shown(*larger[i], identifier, root);
            if (meanDifference(largerBefore, largerAfter) >= 1) {
                before = largerBefore, after = largerAfter;
                ++onLarger;
            }
        }
        if (meanDifference(before, after) < 1) {
            ++unchanged;
            std::fprintf(stderr, "%s: unchanged\n", identifier.c_str());
        }
        const fs::path out = root / "Resources" / "Images" / (name->stringValue() + "_after.png");
        if (!split(before, after).save(QString::fromStdString(out.string()), "PNG", 9)) {
            std::fprintf(stderr, "cannot write %s\n", out.c_str());
            return 1;
        }
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    std::fprintf(stderr, "%zu pictures, %d of them on the larger sample, %d unchanged\n", written.size(), onLarger, unchanged);
    return 0;
}
