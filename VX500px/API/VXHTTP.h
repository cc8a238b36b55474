#pragma once

#include <optional>
#include <string>

#include "VX500px/API/VXAPIHelper.h"

class QNetworkReply;
class QNetworkRequest;
class QNetworkAccessManager;

// The framework's HTTP over Qt Network. Every request has a time-out: a service that never
// answers ends as a network failure, never as a sheet that waits for ever.
namespace VXHTTP {

struct Response {
    int status = 0;
    std::string body;
    // Set when no answer came (refused, reset, timed out).
    std::optional<std::string> failure;
    bool timedOut = false;
};

// Seconds; 60 unless changed (tests make it short).
double timeout();
void setTimeout(double seconds);

QNetworkRequest qtRequest(const VXURLRequest& request);
QNetworkReply* send(QNetworkAccessManager& manager, const VXURLRequest& request);
// Blocks the calling thread (never the main one) until the answer or the time-out.
Response sendSynchronously(const VXURLRequest& request);

}  // namespace VXHTTP
