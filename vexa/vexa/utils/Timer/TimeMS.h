#pragma once

extern "C" {
// Wall-clock milliseconds (follows the system clock, not a monotonic one).
double getTimeMS();
}
