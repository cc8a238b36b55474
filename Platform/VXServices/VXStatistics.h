/*
 * Formats usage events as short strings, with a detail following a colon, and hands them to one
 * shared sink.
 */
#pragma once

#include <cstdint>
#include <string>

#include "Platform/VXServices/VXReportSink.h"

// Usage statistics; recorded only ("start", "openedAsPlugin:93", ...).
class VXStatistics {
public:
    static void start() { sink().record("start"); }
    static void openedAsPlugin(int64_t code) { sink().record("openedAsPlugin:" + std::to_string(code)); }
    static void imageDidLoad() { sink().record("imageDidLoad"); }
    static void exportedToImage() { sink().record("exportedToImage"); }
    static void emailSubscribed() { sink().record("emailSubscribed"); }
    static void shareTo(const std::string& service) { sink().record("shareTo:" + service); }
    // The static local is built on the first call and is the same object for every caller.
    static VXReportSink& sink() {
        static VXReportSink s;
        return s;
    }
};
