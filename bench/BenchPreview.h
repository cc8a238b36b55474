#pragma once

// What the application-side benchmarks share: a headless Qt application, and the canvas
// controller showing the whole 24-MP picture fitted into a 1700-point view.
#include <QApplication>
#include <QDir>
#include <QImage>
#include <chrono>
#include <memory>

#include "Classes/Application/Document/VXDocument.h"
#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"
#include "Classes/Service/Services/VXAppStateService.h"
#include "Classes/Service/Services/VXModes.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/URL.h"
#include "Platform/VXClasses/VXBaseInjectorService.h"
#include "VXCore/ImageProcessing/VXVexaProcessor.h"

namespace vxbench {

inline void ensureApplication(const char* programName) {
    static QApplication* app = [programName] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char* argv[] = {const_cast<char*>(programName), nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// The whole 6000 × 4000 picture fitted into 1700 × 1133 points.
struct FittedPreviewController : VXPreviewViewController {
    ns::Rect croppedImageRegion() override { return {{0, 0}, {6000, 4000}}; }
    ns::Size croppedImageSize() override { return {1700, 1133.3}; }
    double croppedImageLayerSizeScale() override { return 1.0; }
};

// A document over the engine's own processor, loaded from a flat JPEG of the size written into
// the folder, resting in Hand mode; null when it does not load.
inline std::shared_ptr<VXDocument> loadedFlatDocument(int width, int height, const QString& folder) {
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(QColor(90, 100, 110));
    const QString path = QDir(folder).filePath("flat.jpg");
    if (!picture.save(path)) return nullptr;
    VXBaseInjectorService::bindImplementationClass("VXImageProcessorProtocol", "");
    auto document = std::make_shared<VXDocument>();
    document->makeImageProcessor();
    auto* engine = dynamic_cast<VXVexaProcessor*>(document->imageProcessor().get());
    if (!engine) return nullptr;
    bool loaded = false;
    engine->loadImageFromURLs({ns::URL::fileURLWithPath(path.toStdString())},
                              [&](auto image, auto, auto, auto, ns::Size, ns::Rect) { loaded = image != nullptr; });
    if (!ns::RunLoop::main().runUntil([&] { return loaded; }, std::chrono::seconds(300))) return nullptr;
    document->appState()->forceTransit(VXModeHand);
    return document;
}

}  // namespace vxbench
