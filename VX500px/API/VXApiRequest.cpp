/*
 * Runs photo uploads as asynchronous exchanges and holds the login helper shared by the process.
 * requestToUploadPhotoImage has the helper build a signed request and starts it; Qt's reply
 * signals then collect data_ and lead to finish, which also serves cancel. status_ becomes 1 in
 * start and 2, 3 or 4 in finish, and the reply handlers act only while it is 1. Login takes
 * another path: the blocking exchanges run on a background queue and their outcome is applied on
 * the main queue.
 */
#include "VX500px/API/VXApiRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <mutex>
#include <set>

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/JSONSerialization.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/MainQueue.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VX500px/API/VXHTTP.h"

namespace {

// Guards the gHelper pointer, not the helper's contents. Users copy the shared pointer and work on
// it after unlocking, so a replaced helper lives until its last user is done.
std::mutex gStateMutex;
std::shared_ptr<VXAPIHelper> gHelper;

std::mutex& inProgressMutex() {
    static std::mutex m;
    return m;
}
// Keeps running requests alive: the signal handlers hold only weak pointers, and the caller may
// drop the one it was given. start adds the entry and finish removes it.
std::set<std::shared_ptr<VXApiRequest>>& inProgress() {
    static std::set<std::shared_ptr<VXApiRequest>> s;
    return s;
}

QNetworkAccessManager& manager() {
    // Made on the main thread at the first upload, and kept for the process.
    static QNetworkAccessManager* m = new QNetworkAccessManager();
    // A QNetworkAccessManager may be used only from the thread it lives in, so start has to run on
    // that same thread.
    return *m;
}

// Notifications carry only the outer error; the underlying error and the address reach the
// completion block alone.
ns::Dictionary errorInfo(const VXApiError& e) {
    return {{"domain", ns::Value(e.error.domain)}, {"code", ns::Value(e.error.code)}, {"message", ns::Value(e.error.message)}};
}

}  // namespace

std::shared_ptr<VXApiRequest> VXApiRequest::initWithURLRequest(VXURLRequest request, Completion completion) {
    // start and finish call shared_from_this, so the object must belong to a shared_ptr from the
    // beginning.
    return std::shared_ptr<VXApiRequest>(new VXApiRequest(std::move(request), std::move(completion)));
}

VXApiRequest::~VXApiRequest() {
    if (reply_) {
        // The signals are cut first because abort emits finished, and no handler should run for an
        // object being destroyed.
        QObject::disconnect(reply_, nullptr, nullptr, nullptr);
        reply_->abort();
        reply_->deleteLater();
    }
}

std::size_t VXApiRequest::requestsInProgress() {
    std::lock_guard lock(inProgressMutex());
    return inProgress().size();
}

void VXApiRequest::start() {
    // A request can be started once. After it has finished or been cancelled, start is ignored as
    // well.
    if (status_ != 0) {
        VXSLOG("Attempt to start existing request. Ignoring.");
        return;
    }
    status_ = 1;
    data_.clear();
    reply_ = VXHTTP::send(manager(), urlRequest_);
    // A strong pointer in the handlers would keep the request alive for as long as the connections
    // exist. The reply is also the context object, so the connections end with it.
    std::weak_ptr<VXApiRequest> weak = weak_from_this();
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, reply_, [weak] {
        auto self = weak.lock();
        if (!self || self->status_ != 1) return;
        const int status = self->reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A refusal ends the exchange once the headers are in, without waiting for the body. Only
        // 200 counts as success, so 201 ends here too. 0 means there is no HTTP status yet and is
        // left to replyFinished.
        if (status != 0 && status != 200) {
            VXApiError e{{VXRequestErrorConnectionDomain, status, "The service refused the request (HTTP " + std::to_string(status) + ")."},
                         std::nullopt,
                         self->urlRequest_.url};
            self->finish(3, std::nullopt, e);
        }
    });
    QObject::connect(reply_, &QNetworkReply::readyRead, reply_, [weak] {
        auto self = weak.lock();
        // This test also protects reply_, which finish sets to null.
        if (!self || self->status_ != 1) return;
        const QByteArray chunk = self->reply_->readAll();
        self->data_.insert(self->data_.end(), chunk.begin(), chunk.end());
    });
    QObject::connect(reply_, &QNetworkReply::finished, reply_, [weak] {
        if (auto self = weak.lock()) self->replyFinished();
    });
    std::lock_guard lock(inProgressMutex());
    inProgress().insert(shared_from_this());
}

void VXApiRequest::replyFinished() {
    if (status_ != 1) return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Takes whatever arrived after the last readyRead, since the JSON is parsed from data_ as a
    // whole.
    const QByteArray rest = reply_->readAll();
    data_.insert(data_.end(), rest.begin(), rest.end());
    // The HTTP status is tested before error(), because Qt reports a 404 as a network error too.
    // In the other order it would get the URL domain, and the upload's mapping of 400, 403, 404
    // and 422 would not apply.
    if (status != 0 && status != 200) {
        finish(3, std::nullopt,
               VXApiError{{VXRequestErrorConnectionDomain, status, "The service refused the request (HTTP " + std::to_string(status) + ")."},
                          std::nullopt,
                          urlRequest_.url});
        return;
    }
    if (reply_->error() != QNetworkReply::NoError || status == 0) {
        // A cancelled operation seen here did not come from cancel(), because finish cuts the
        // signals before it aborts. Qt's transfer time-out can show up this way, so it is reported
        // as a time-out.
        const bool timedOut = reply_->error() == QNetworkReply::OperationCanceledError || reply_->error() == QNetworkReply::TimeoutError;
        VXApiError e{{VXRequestErrorURLDomain, timedOut ? VXRequestErrorTimedOut : VXRequestErrorCannotConnect,
                      timedOut ? "The request timed out." : reply_->errorString().toStdString()},
                     std::nullopt,
                     urlRequest_.url};
        // The address carries the photo's name and metadata, never a credential (those go in
        // the Authorization header).
        VXSLOG("VXApiRequest to %s failed with error: %s", urlRequest_.url.c_str(), e.error.message.c_str());
        finish(3, std::nullopt, e);
        return;
    }
    // Status 200 alone decides success; whatever the JSON parser returns is passed on unchecked.
    finish(2, ns::JSONSerialization::JSONObjectWithData(data_), std::nullopt);
}

// Works before start as well: there is no reply to stop and no entry to erase, the block still
// gets its error, and a later start is ignored.
void VXApiRequest::cancel() {
    if (status_ >= 2) return;  // ended: the block has had its one call
    finish(4, std::nullopt, VXApiError{{VXRequestErrorRequestDomain, 4, "The request was cancelled."}, std::nullopt, {}});
}

void VXApiRequest::finish(int64_t status, const std::optional<ns::Value>& result, const std::optional<VXApiError>& error) {
    status_ = status;
    // Erasing the set's entry may drop the last other reference, so this one keeps the object
    // alive to the end of the method.
    auto keep = shared_from_this();
    if (reply_) {
        QNetworkReply* reply = reply_;
        // reply_ is cleared and its signals are cut before abort, which would otherwise lead back
        // into replyFinished through finished.
        reply_ = nullptr;
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        if (!reply->isFinished()) reply->abort();
        // finish often runs inside one of the reply's own signals, so the reply must not be
        // deleted on the spot.
        reply->deleteLater();
    }
    // Moving the block out means it cannot run a second time, and what it captured is released
    // when this method returns. A moved-from std::function has no specified content, hence the
    // explicit null.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    {
        std::lock_guard lock(inProgressMutex());
        inProgress().erase(keep);
    }
    // Called with the mutex released: the block may start another request or ask
    // requestsInProgress, and both take that same non-recursive lock.
    if (completion) completion(result, error);
}

// ---- process-wide state ----

void VXApiRequest::setConsumerKey(const std::string& consumerKey, const std::string& consumerSecret) {
    // The empty host makes the constructor read the settings and the stored login. That happens
    // before the lock, so it does not hold up callers of apiHelper.
    auto helper = std::make_shared<VXAPIHelper>(std::string(), consumerKey, consumerSecret);
    std::lock_guard lock(gStateMutex);
    gHelper = std::move(helper);
}

void VXApiRequest::clearAPIHelper() {
    std::lock_guard lock(gStateMutex);
    gHelper.reset();
}

std::shared_ptr<VXAPIHelper> VXApiRequest::apiHelper() {
    std::lock_guard lock(gStateMutex);
    return gHelper;
}

void VXApiRequest::setAuthToken(const std::optional<std::string>& token, const std::optional<std::string>& secret) {
    // Half a pair counts as signing out: a token with an empty or missing secret clears the login.
    const bool both = token && secret && !token->empty() && !secret->empty();
    if (auto helper = apiHelper()) {
        if (both)
            helper->setAuthModeToOAuthWithAuthToken(*token, *secret);
        else
            helper->setAuthModeToNoAuth();
    }
    // Posted even without a helper; the flag then says only that both strings were given.
    ns::NotificationCenter::defaultCenter().post(VXAuthenticationChangedNotification, nullptr,
                                                 {{kVXAuthenticatedKey, ns::Value(both)}});
}

std::shared_ptr<VXHTTP::Cancellation> VXApiRequest::authenticateWithCompletion(AuthCompletion completion) {
    auto helper = apiHelper();
    const std::string email = helper ? helper->email() : std::string();
    const std::string password = helper ? helper->passwd() : std::string();
    if (!helper || email.empty() || password.empty()) {
        // No consumer credentials is reported as 1 by the call below.
        if (!helper) return authenticateWithUserName(email, password, std::move(completion));
        // A missing e-mail address or password gives 2, the same code as a refusal, before this
        // method returns. The cancellation returned below then has nothing to stop.
        if (completion) completion(2);
        return std::make_shared<VXHTTP::Cancellation>();
    }
    return authenticateWithUserName(email, password, std::move(completion));
}

// The completion gets 0 for signed in, 1 for no helper, 2 for refused, 3 for not reached and 4 for
// cancelled. It runs on the main queue, except that 1 is delivered before this method returns.
std::shared_ptr<VXHTTP::Cancellation> VXApiRequest::authenticateWithUserName(const std::string& userName,
                                                                             const std::string& password,
                                                                             AuthCompletion completion) {
    auto cancellation = std::make_shared<VXHTTP::Cancellation>();
    auto helper = apiHelper();
    if (!helper) {
        if (completion) completion(1);
        generateNoConsumerKeyError(nullptr);
        return cancellation;
    }
    // The captured helper stays valid if it is replaced meanwhile, but setAuthToken below acts on
    // the helper that is current by then.
    ns::DispatchQueue::global().async([helper, userName, password, cancellation, completion = std::move(completion)] {
        bool unreachable = false;
        auto answer = helper->authenticate500VXUserName(userName, password, &unreachable, cancellation);
        // The login is changed on the main queue, and a cancellation made before this block runs
        // wins even over a successful answer.
        ns::MainQueue::async([answer = std::move(answer), unreachable, cancellation, completion] {
            // The user gave up waiting: nothing was decided about the login.
            if (cancellation->isCancelled()) {
                if (completion) completion(4);
                return;
            }
            auto field = [&](const char* key) -> std::optional<std::string> {
                if (!answer) return std::nullopt;
                const auto it = answer->find(key);
                const std::string* s = it != answer->end() ? it->second.asString() : nullptr;
                return s && !s->empty() ? std::optional<std::string>(*s) : std::nullopt;
            };
            const auto token = field(kVXRequestOAuthToken);
            const auto secret = field(kVXRequestOAuthTokenSecter);
            // An answer without both token fields is a refusal, not a sign-in without a token.
            if (token && secret) {
                setAuthToken(token, secret);
                if (completion) completion(0);
            } else {
                // Posted for an unreachable service as well; only the completion's code tells 3
                // from 2.
                ns::NotificationCenter::defaultCenter().post(VXAuthenticationFailedNotification, nullptr);
                if (completion) completion(unreachable ? 3 : 2);
            }
        });
    });
    return cancellation;
}

void VXApiRequest::generateNotLoggedInError(const Completion& completion) {
    VXSLOG("Error: User must be authenticated in for this request.");
    if (completion)
        completion(std::nullopt, VXApiError{{VXRequestErrorRequestDomain, 1, "User must be authenticated to use this request."}, std::nullopt, {}});
}

void VXApiRequest::generateNoConsumerKeyError(const Completion& completion) {
    VXSLOG("Error: consumer key and secret not specified.");
    if (completion)
        completion(std::nullopt,
                   VXApiError{{VXRequestErrorRequestDomain, 0, "No Consumer Key and Consumer Secret were specified before using VXApiRequest."},
                              std::nullopt,
                              {}});
}

// ---- Creation ----

std::shared_ptr<VXApiRequest> VXApiRequest::requestToUploadPhotoImage(const std::vector<uint8_t>& jpeg, const std::string& name,
                                                                      const std::string& description, int64_t category,
                                                                      int64_t privacy, const ns::Dictionary& userInfo,
                                                                      Completion completion) {
    auto helper = apiHelper();
    // In both early exits the completion runs before this method returns, no notification is
    // posted, and nullptr means there is no request to cancel.
    if (!helper) {
        generateNoConsumerKeyError(completion);
        return nullptr;
    }
    // The helper takes privacy before the metadata and category last, while this method takes
    // category first. Both are int64_t, so the compiler would not notice a swap.
    auto request = helper->urlRequestToUploadPhoto(jpeg, name, description, privacy, userInfo, category);
    if (!request) {
        generateNotLoggedInError(completion);
        return nullptr;
    }
    auto r = initWithURLRequest(std::move(*request), [completion = std::move(completion)](const std::optional<ns::Value>& result,
                                                                                          const std::optional<VXApiError>& error) {
        // 400, 403 and 404 become API error 1 and 422 becomes 11, with the original error kept
        // inside. Other failures, such as 503, a time-out or a cancellation, pass through
        // unchanged.
        std::optional<VXApiError> mapped = error;
        if (error && error->error.domain == VXRequestErrorConnectionDomain) {
            const int64_t code = error->error.code;
            if (code == 400 || code == 403 || code == 404)
                mapped = VXApiError{{VXRequestAPIDomain, 1, "The service refused the photo."}, error->error, error->url};
            else if (code == 422)
                mapped = VXApiError{{VXRequestAPIDomain, 11, "The service could not take the photo."}, error->error, error->url};
        }
        if (mapped)
            ns::NotificationCenter::defaultCenter().post(VXRequestToUploadPhotoFailed, nullptr, errorInfo(*mapped));
        else
            ns::NotificationCenter::defaultCenter().post(VXRequestToUploadPhotoCompleted, nullptr,
                                                         {{kVXResultKey, result.value_or(ns::Value())}});
        // Observers of the notification hear of the outcome before the caller's block, and both
        // get the mapped error.
        if (completion) completion(result, mapped);
    });
    r->start();
    return r;
}
