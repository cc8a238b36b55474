#pragma once

#include <string>

#include "Platform/VXServices/VXReportSink.h"

// Analytics events by key with an optional label; recorded only ("key|label").
class VXAnalytics {
public:
    static void send(const std::string& event, const std::string& label = {}) {
        sink().record(label.empty() ? event : event + "|" + label);
    }
    static VXReportSink& sink() {
        static VXReportSink s;
        return s;
    }
};
