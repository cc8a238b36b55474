#pragma once

#include <memory>
#include <mutex>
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
    // Ended by its Cancellation.
    bool cancelled = false;
};

// Ends synchronous requests from another thread (the sheet's Cancel): the one in flight is
// aborted at once and none is sent after it.
class Cancellation {
public:
    void cancel();
    bool isCancelled() const;

private:
    friend Response sendSynchronously(const VXURLRequest&, const std::shared_ptr<Cancellation>&);
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    QNetworkReply* reply_ = nullptr;  // the request in flight, on its own thread
};

// Seconds; 60 unless changed (tests make it short).
double timeout();
void setTimeout(double seconds);

QNetworkRequest qtRequest(const VXURLRequest& request);
QNetworkReply* send(QNetworkAccessManager& manager, const VXURLRequest& request);
// Blocks the calling thread (never the main one) until the answer, the time-out or the
// cancellation.
Response sendSynchronously(const VXURLRequest& request, const std::shared_ptr<Cancellation>& cancellation = nullptr);

}  // namespace VXHTTP
