// Writes the catalogue's tooltip pictures, Resources/Images/<InfoImageName>_after.png: the
// shipped sample photograph (Resources/Sample Image, the 0 EV frame, itself made by
// scripts/make-sample-brackets.py) at the tooltip's size, its left half as it is and its right
// half through the filter, so one picture shows before and after. Each filter is rendered by
// the framework's own processor from its catalogue entry, its sliders pushed until the picture
// visibly changes (the first shown slider 35 % of the way to its farther end, then the next
// one, ...; then, where that changed nothing, each slider all the way, a choice of kinds to its
// first kind; then the other looks of a choice of looks; the curve filter gets an S-curve, the
// LUT filter a shipped LUT, the clone filter a shifted source). A filter whose effect is too fine for the whole picture at 180 x 120 shows a
// 180 x 120 crop of the photograph at 100 % instead. Rerun after changing the catalogue or the sample:
//   build/HelperProjects/CatalogueTooltips/vx_catalogue_tooltips .
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>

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

// The processor's picture with the active layer's filters, 8-bit sRGB, as a QImage: the whole
// picture fitted into the tooltip, or (crop) the tooltip's size from its middle at 100 %.
QImage render(VXVexaProcessor& processor, bool crop = false) {
    const ns::Size area = processor.canvasSize();
    auto params = VXIPProcessParams::defaultParams();
    params.rect = crop ? ns::Rect{{std::floor((area.width - kWidth) / 2), std::floor((area.height - kHeight) / 2)}, {double(kWidth), double(kHeight)}}
                       : ns::Rect{{0, 0}, {area.width, area.height}};
    params.fitSize = {double(kWidth), double(kHeight)};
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
            out = image.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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

// A slider pushed all the way to its farther end; one of a few whole steps (a choice of kinds,
// 0 often being none) to its first kind instead.
double pushedAllTheWay(const VXEffectParameterProtocol& p) {
    const bool steps = p.maxValue() - p.minValue() <= 10 && p.minValue() == std::floor(p.minValue()) &&
                       p.maxValue() == std::floor(p.maxValue()) && p.defaultValue() == std::floor(p.defaultValue());
    if (steps) return p.defaultValue() < p.maxValue() ? p.defaultValue() + 1 : p.defaultValue() - 1;
    return p.maxValue() - p.defaultValue() >= p.defaultValue() - p.minValue() ? p.maxValue() : p.minValue();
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
    auto processor = VXVexaProcessor::initWithURL(ns::URL::fileURLWithPath(sample.string()));
    const auto active = processor ? processor->activeLayer() : nullptr;
    if (!active) {
        std::fprintf(stderr, "cannot open %s\n", sample.c_str());
        return 1;
    }
    const auto info = ns::PropertyListSerialization::propertyListWithContentsOfFile((root / "Resources" / "EffectsInfo.plist").string());
    const ns::Value* table = info && info->asDictionary() ? ns::find(*info->asDictionary(), "AdjustmentLayers") : nullptr;
    const ns::Dictionary* layers = table ? table->asDictionary() : nullptr;
    if (!layers) {
        std::fprintf(stderr, "no adjustment layers in EffectsInfo.plist\n");
        return 1;
    }
    active->setLayers({});
    const QImage before = render(*processor);
    if (before.isNull()) {
        std::fprintf(stderr, "the sample does not render\n");
        return 1;
    }
    std::set<std::string> written;
    int unchanged = 0;
    for (const auto& [identifier, entry] : *layers) {  // sorted by identifier: reruns give the same files
        const ns::Dictionary* d = entry.asDictionary();
        const ns::Value* name = d ? ns::find(*d, "InfoImageName") : nullptr;
        if (!name || name->stringValue().empty() || !written.insert(name->stringValue()).second) continue;
        auto layer = processor->effectsProvider().makeAdjustmentLayerWithIdentifier(identifier, active);
        QImage shownBefore = before, after = before;
        if (layer) {
            active->setLayers({layer});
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
            after = render(*processor);
            // 35 % of the way to the farther end, one slider after the other.
            for (const auto& p : sliders) {
                if (meanDifference(before, after) >= 3) break;
                const double up = p->maxValue() - p->defaultValue(), down = p->defaultValue() - p->minValue();
                p->setValue(up >= down ? p->defaultValue() + 0.35 * up : p->defaultValue() - 0.35 * down);
                after = render(*processor);
            }
            // Then all the way; a choice of kinds (a few whole steps) to its first kind. A push
            // that shows less is taken back.
            for (const auto& p : sliders) {
                if (meanDifference(before, after) >= 3) break;
                const double was = p->value();
                p->setValue(pushedAllTheWay(*p));
                const QImage pushed = render(*processor);
                if (meanDifference(before, pushed) > meanDifference(before, after))
                    after = pushed;
                else
                    p->setValue(was);
            }
            // Then the other looks of a choice, the first that shows.
            for (const auto& p : choices) {
                const auto* parameter = dynamic_cast<const VXIPParameter*>(p.get());
                for (std::size_t look = 1; look < parameter->discreteValues()->size() && meanDifference(before, after) < 3; ++look) {
                    p->setValue(double(look) * parameter->discreteValuesMultiplier());
                    after = render(*processor);
                }
            }
            // Detail that vanishes at the tooltip's scale shows at 100 %.
            if (meanDifference(before, after) < 1) {
                const QImage cropAfter = render(*processor, true);
                active->setLayers({});
                const QImage cropBefore = render(*processor, true);
                if (meanDifference(cropBefore, cropAfter) >= 1) {
                    shownBefore = cropBefore;
                    after = cropAfter;
                }
            }
            active->setLayers({});
        }
        if (after.isNull()) after = shownBefore;
        if (meanDifference(shownBefore, after) < 1) {
            ++unchanged;
            std::fprintf(stderr, "%s: unchanged\n", identifier.c_str());
        }
        const fs::path out = root / "Resources" / "Images" / (name->stringValue() + "_after.png");
        if (!split(shownBefore, after).save(QString::fromStdString(out.string()), "PNG", 9)) {
            std::fprintf(stderr, "cannot write %s\n", out.c_str());
            return 1;
        }
    }
    std::fprintf(stderr, "%zu pictures, %d of them unchanged\n", written.size(), unchanged);
    return 0;
}
