#pragma once

// What the benchmarks that drive the application's own classes share.
#include <QApplication>

// A headless Qt application for the whole program, made on first use.
inline void ensureOffscreenApplication() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "vx_bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}
