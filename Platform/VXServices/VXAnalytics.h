#pragma once

#include <optional>
#include <string>

#include "Platform/VXServices/VXReportSink.h"

// What the analytics service reads of a reported action.
class VXUserTracking {
public:
    virtual ~VXUserTracking() = default;
    virtual std::string displayName() const = 0;
    virtual std::optional<std::string> screen() const = 0;
    virtual std::optional<std::string> category() const = 0;
    virtual std::optional<std::string> action() const = 0;
    virtual std::optional<std::string> label() const = 0;
};

// Analytics events by key with an optional label; recorded only ("key|label"). Actions are also
// recorded whole in tracked() ("key|screen|category|action|label", absent fields empty).
class VXAnalytics {
public:
    static void send(const std::string& event, const std::string& label = {}) {
        sink().record(label.empty() ? event : event + "|" + label);
    }
    static void send(const VXUserTracking& action) {
        const std::string label = action.label().value_or("");
        send(action.displayName(), label);
        tracked().record(action.displayName() + "|" + action.screen().value_or("") + "|" +
                         action.category().value_or("") + "|" + action.action().value_or("") + "|" + label);
    }
    static VXReportSink& sink() {
        static VXReportSink s;
        return s;
    }
    static VXReportSink& tracked() {
        static VXReportSink s;
        return s;
    }
};
