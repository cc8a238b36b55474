// Writes the catalogue's tooltip pictures, Resources/Images/<InfoImageName>_after.png: the
// shipped sample photograph (Resources/Sample Image, the 0 EV frame, itself made by
// scripts/make-sample-brackets.py) at the tooltip's size, its left half as it is and its right
// half through the filter, so one picture shows before and after. Each filter is rendered by
// the framework's own processor from its catalogue entry, its sliders pushed until the picture
// visibly changes (the first shown slider 35 % of the way to its farther end, then the next
// one, ...; the curve filter gets an S-curve). Filters that need more than sliders (a file, a brush, a mask) keep their defaults
// and show the photograph unchanged. Rerun after changing the catalogue or the sample:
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
#include "VXCore/ImageProcessing/VXEffectParameterProtocol.h"
#include "VXCore/ImageProcessing/VXEffectsProvider/VXIPEffectsProvider.h"
#include "VXCore/ImageProcessing/VXIPEffect.h"
#include "VXCore/ImageProcessing/VXIPLayer.h"
#include "VXCore/ImageProcessing/VXIPParameter.h"
#include "VXCore/ImageProcessing/VXIPProcessParams.h"
#include "VXCore/ImageProcessing/VXImageProtocol.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 180, kHeight = 120;  // the tooltip shows its picture at 180 x 120

// The processor's picture with the active layer's filters, 8-bit sRGB, as a QImage.
QImage render(VXVexaProcessor& processor) {
    const ns::Size area = processor.canvasSize();
    auto params = VXIPProcessParams::defaultParams();
    params.rect = {0, 0, area.width, area.height};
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
        QImage after = before;
        if (layer) {
            active->setLayers({layer});
            for (const auto& effect : layer->effects() ? *layer->effects() : std::vector<std::shared_ptr<VXIPEffect>>{})
                for (const auto& p : effect->parameters().value_or(VXIPEffect::Parameters{}))
                    if (p->identifier() == std::string("RGB"))  // the master curve: [power, x0, y0, ...]
                        p->setOptionalData(std::make_shared<const ns::Value>(ns::Array{0.5, 0.0, 0.0, 0.25, 0.15, 0.75, 0.88, 1.0, 1.0}),
                                           VXParameterOptionalDataNumbers);
            after = render(*processor);
            for (const auto& effect : layer->effects() ? *layer->effects() : std::vector<std::shared_ptr<VXIPEffect>>{}) {
                for (const auto& p : effect->parameters().value_or(VXIPEffect::Parameters{})) {
                    if (meanDifference(before, after) >= 3) break;
                    if (p->hidden() || !(p->maxValue() > p->minValue())) continue;
                    const double up = p->maxValue() - p->defaultValue(), down = p->defaultValue() - p->minValue();
                    p->setValue(up >= down ? p->defaultValue() + 0.35 * up : p->defaultValue() - 0.35 * down);
                    after = render(*processor);
                }
            }
            active->setLayers({});
        }
        if (after.isNull()) after = before;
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
    std::fprintf(stderr, "%zu pictures, %d of them unchanged\n", written.size(), unchanged);
    return 0;
}
