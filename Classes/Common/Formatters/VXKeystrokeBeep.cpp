/*
 * Keeps the beep as one replaceable function, at first Qt's application beep; an empty function
 * makes refusals silent.
 */
#include "Classes/Common/Formatters/VXKeystrokeBeep.h"

#include <QApplication>

namespace VXKeystrokeBeep {

namespace {
std::function<void()>& hook() {
    static std::function<void()> beep = [] { QApplication::beep(); };
    return beep;
}
}  // namespace

void beep() {
    if (hook()) hook()();
}

void setBeep(std::function<void()> beep) { hook() = std::move(beep); }

}  // namespace VXKeystrokeBeep
