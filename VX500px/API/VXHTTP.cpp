/*
 * Turns a VXURLRequest into a Qt request and sends it, either through the caller's manager or by
 * blocking on a local event loop until the reply ends. The blocking path shares a mutex with
 * Cancellation: the reply is published and withdrawn under it, so cancel finds a live reply to
 * abort or none. The time-out is one process-wide value, read as each request is built.
 */
#include "VX500px/API/VXHTTP.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <atomic>

namespace VXHTTP {

namespace {
std::atomic<double> gTimeout{60.0};
}

double timeout() { return gTimeout.load(); }
void setTimeout(double seconds) { gTimeout.store(seconds); }

QNetworkRequest qtRequest(const VXURLRequest& r) {
    QNetworkRequest q(QUrl::fromEncoded(QByteArray::fromStdString(r.url), QUrl::StrictMode));
    for (const auto& [name, value] : r.headers) q.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    if (r.header("Content-Type").empty() && !r.body.empty())
        q.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // Qt takes milliseconds: 60.0 seconds becomes 60000.
    q.setTransferTimeout(int(timeout() * 1000.0));
    // A redirect comes back as the answer itself, since an OAuth signature covers the URL and
    // would not fit another one.
    q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return q;
}

QNetworkReply* send(QNetworkAccessManager& manager, const VXURLRequest& r) {
    return manager.sendCustomRequest(qtRequest(r), QByteArray::fromStdString(r.method), QByteArray::fromStdString(r.body));
}

void Cancellation::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    // Aborted on the reply's own thread, inside its wait; a reply gone by then takes the call
    // with it.
    if (reply_) QMetaObject::invokeMethod(reply_, &QNetworkReply::abort, Qt::QueuedConnection);
}

bool Cancellation::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

Response sendSynchronously(const VXURLRequest& r, const std::shared_ptr<Cancellation>& cancellation) {
    Response out;
    const auto cancelled = [&] {
        out.cancelled = true;
        out.failure = "The request was cancelled.";
        return out;
    };
    QNetworkAccessManager manager;
    QEventLoop loop;
    QNetworkReply* reply = nullptr;
    {
        // Held from the check to the publishing of the reply, so that a cancel cannot fall between
        // them and be missed. Without a Cancellation it owns no mutex.
        std::unique_lock<std::mutex> lock;
        if (cancellation) {
            lock = std::unique_lock(cancellation->mutex_);
            if (cancellation->cancelled_) return cancelled();
        }
        reply = send(manager, r);
        if (cancellation) cancellation->reply_ = reply;
    }
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    if (cancellation) {
        // Withdrawn before the delete below, so that a later cancel does not reach a dead reply.
        std::lock_guard lock(cancellation->mutex_);
        cancellation->reply_ = nullptr;
    }
    const bool wasCancelled = cancellation && cancellation->isCancelled();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll().toStdString();
    const auto error = reply->error();
    const std::string errorText = reply->errorString().toStdString();
    delete reply;
    if (wasCancelled) return cancelled();
    // An HTTP error status is still an answer; only a missing one is a failure.
    if (error != QNetworkReply::NoError && out.status == 0) {
        // Qt reports its own transfer time-out as a cancelled operation. A cancel through the
        // Cancellation has already returned above, so here the code stands for the time-out.
        out.timedOut = error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
        out.failure = out.timedOut ? std::string("The request timed out.") : errorText;
    }
    return out;
}

}  // namespace VXHTTP
