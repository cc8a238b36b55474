#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"
#include "VX500px/API/VXAPIHelper.h"
#include "VX500px/API/VXHTTP.h"

class QNetworkReply;

inline constexpr const char* VXRequestErrorConnectionDomain = "connection error";
inline constexpr const char* VXRequestErrorRequestDomain = "request cancelled";
inline constexpr const char* VXRequestAPIDomain = "api error";
// A connection that failed before any answer (refused, reset, timed out).
inline constexpr const char* VXRequestErrorURLDomain = "NSURLErrorDomain";
inline constexpr int64_t VXRequestErrorTimedOut = -1001;
inline constexpr int64_t VXRequestErrorCannotConnect = -1004;
inline constexpr const char* VXRequestToUploadPhotoCompleted = "request to upload photo completed";
inline constexpr const char* VXRequestToUploadPhotoFailed = "request to upload photo failed";
inline constexpr const char* VXAuthenticationChangedNotification = "500px authentication changed";
inline constexpr const char* VXAuthenticationFailedNotification = "500px authentication failed";
// User-info keys of the notifications: the changed notification's boolean ("authenticated"),
// the upload's JSON answer ("result") or its error ("domain", "code", "message").
inline constexpr const char* kVXAuthenticatedKey = "authenticated";
inline constexpr const char* kVXResultKey = "result";

// An error handed to a completion block; an "api error" keeps the connection error under it.
struct VXApiError {
    ns::Error error;
    std::optional<ns::Error> underlying;
    // The address of a refused request.
    std::string url;
};

// One asynchronous request to the service on the Qt event loop of the main thread: its JSON
// answer, or an error, reaches the block exactly once, on the main thread. A started request
// keeps itself alive until it ends.
class VXApiRequest : public std::enable_shared_from_this<VXApiRequest> {
public:
    using Completion = std::function<void(const std::optional<ns::Value>& result, const std::optional<VXApiError>& error)>;
    using AuthCompletion = std::function<void(int result)>;

    static std::shared_ptr<VXApiRequest> initWithURLRequest(VXURLRequest request, Completion completion);
    ~VXApiRequest();

    const VXURLRequest& urlRequest() const { return urlRequest_; }
    // 0 new, 1 started, 2 finished, 3 failed, 4 cancelled.
    int64_t requestStatus() const { return status_; }
    void start();
    void cancel();

    // ---- process-wide authorisation state ----
    static void setConsumerKey(const std::string& consumerKey, const std::string& consumerSecret);
    static std::shared_ptr<VXAPIHelper> apiHelper();
    // Back to no VXAPIHelper, as before the first setConsumerKey (tests).
    static void clearAPIHelper();
    static void setAuthToken(const std::optional<std::string>& token, const std::optional<std::string>& secret);
    static void removeUserAuthentication() { setAuthToken(std::nullopt, std::nullopt); }
    // 0 authorised, 1 no consumer credentials, 2 refused (no e-mail or password, a refusing
    // answer, or an answer without both token fields), 3 the service was not reached (no
    // connection, the time-out, a server error), 4 cancelled through the answered cancellation
    // before an answer came. The block runs on the main queue.
    static std::shared_ptr<VXHTTP::Cancellation> authenticateWithCompletion(AuthCompletion completion);
    static std::shared_ptr<VXHTTP::Cancellation> authenticateWithUserName(const std::string& userName,
                                                                          const std::string& password,
                                                                          AuthCompletion completion);

    static void generateNotLoggedInError(const Completion& completion);
    static void generateNoConsumerKeyError(const Completion& completion);
    static std::size_t requestsInProgress();

    // ---- Creation ----
    static std::shared_ptr<VXApiRequest> requestToUploadPhotoImage(const std::vector<uint8_t>& jpeg, const std::string& name,
                                                                   const std::string& description, int64_t category,
                                                                   int64_t privacy, const ns::Dictionary& userInfo,
                                                                   Completion completion);
    static std::shared_ptr<VXApiRequest> requestToUploadPhotoImage(const std::vector<uint8_t>& jpeg, const std::string& name,
                                                                   const std::string& description, int64_t category,
                                                                   Completion completion) {
        return requestToUploadPhotoImage(jpeg, name, description, category, 0, {}, std::move(completion));
    }

private:
    VXApiRequest(VXURLRequest request, Completion completion)
        : urlRequest_(std::move(request)), completion_(std::move(completion)) {}
    void finish(int64_t status, const std::optional<ns::Value>& result, const std::optional<VXApiError>& error);
    void replyFinished();

    VXURLRequest urlRequest_;
    Completion completion_;
    int64_t status_ = 0;
    QNetworkReply* reply_ = nullptr;
    std::vector<uint8_t> data_;
};
