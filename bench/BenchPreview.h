#pragma once

// What the application-side benchmarks share: a headless Qt application, and the canvas
// controller showing the whole 24-MP picture fitted into a 1700-point view.
#include <QApplication>

#include "Classes/Application/UserStories/Preview/Controllers/VXPreviewViewController.h"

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

}  // namespace vxbench
