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
    q.setTransferTimeout(int(timeout() * 1000.0));
    q.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return q;
}

QNetworkReply* send(QNetworkAccessManager& manager, const VXURLRequest& r) {
    return manager.sendCustomRequest(qtRequest(r), QByteArray::fromStdString(r.method), QByteArray::fromStdString(r.body));
}

Response sendSynchronously(const VXURLRequest& r) {
    QNetworkAccessManager manager;
    QEventLoop loop;
    QNetworkReply* reply = send(manager, r);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    Response out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll().toStdString();
    const auto error = reply->error();
    // An HTTP error status is still an answer; only a missing one is a failure.
    if (error != QNetworkReply::NoError && out.status == 0) {
        out.timedOut = error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError;
        out.failure = out.timedOut ? std::string("The request timed out.") : reply->errorString().toStdString();
    }
    delete reply;
    return out;
}

}  // namespace VXHTTP
