#pragma once

#include <QApplication>

namespace vxtest {

// The one widget application of a test program, on Qt's offscreen platform, for tests that
// drive the toolkit's own dialogs.
inline void ensureOffscreenWidgets() {
    if (QApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vx_platform_tests_appkit";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

}  // namespace vxtest
