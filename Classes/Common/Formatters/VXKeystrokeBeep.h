#pragma once

#include <functional>

// The sound a number field makes when it refuses a keystroke: the desktop's bell. One hook for
// every formatter, so that tests can count the refusals instead of hearing them.
namespace VXKeystrokeBeep {

void beep();
void setBeep(std::function<void()> beep);

}  // namespace VXKeystrokeBeep
