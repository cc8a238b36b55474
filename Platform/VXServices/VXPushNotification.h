/*
 * Turns each call into one line of text in a sink shared by the whole process, where a prefix
 * tells the kind of event: handling "a1" records "handle:a1".
 */
#pragma once

#include <string>

#include "Platform/VXServices/VXReportSink.h"

// Push notifications of the maker's service; recorded only.
class VXPushNotification {
public:
    static void start() { sink().record("start"); }
    static void handleNotification(const std::string& identifier) { sink().record("handle:" + identifier); }
    static void deliveredNotification(const std::string& identifier) { sink().record("delivered:" + identifier); }
    static void sendStatsWithToken(const std::string& token) { sink().record("token:" + token); }
    static VXReportSink& sink() {
        static VXReportSink s;
        return s;
    }
};
