#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Foundation/Value.h"

class VXSecureStore;
namespace VXHTTP {
class Cancellation;
}

inline constexpr const char* kVXRequestOAuthOk = "oauth_ok";
inline constexpr const char* kVXRequestOAuthToken = "oauth_token";
inline constexpr const char* kVXRequestOAuthTokenSecter = "oauth_token_secret";
inline constexpr const char* kVXRequestEmail = "email";
// Keys of the bundle resource "ExternalProperties.plist": the service's API base address
// (version 1 of its REST interface) and its privacy-policy page.
inline constexpr const char* kVX500pxAPIHostKey = "VX500pxAPIHost";
inline constexpr const char* kVX500pxPrivacyPolicyKey = "VX500pxPrivacyPolicy";
inline constexpr const char* VXAPIHelperRequestToken = "%@/oauth/request_token";
inline constexpr const char* VXAPIHelperAccessToken = "%@/oauth/access_token";
inline constexpr const char* VXRequestMethodPOST = "POST";
inline constexpr const char* kVXUploadBoundary = "----------0xKhTmLb0uNdArY";

// One HTTP request as the framework builds it.
struct VXURLRequest {
    std::string url;
    std::string method = "POST";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string header(const std::string& name) const;
};

// What one request of the framework needs: the API base address, the application's consumer
// credentials, the user's token once authorised, and the upload form's tables. The token, its
// secret and the e-mail address live in the secure store (VXSecureStore), never in the plain
// settings; "oauth_ok" is a plain setting. The password is kept in memory only.
class VXAPIHelper {
public:
    // An empty host takes the API base address of the build's settings.
    VXAPIHelper(std::string host, std::string consumerKey, std::string consumerSecret);

    // The setting's API base address (kVX500pxAPIHostKey), without a trailing "/".
    static std::string defaultHost();
    static std::string privacyPolicyAddress();

    const std::string& host() const { return host_; }
    const std::string& consumerKey() const { return consumerKey_; }
    const std::string& consumerSecret() const { return consumerSecret_; }
    const std::string& authToken() const { return authToken_; }
    const std::string& authSecret() const { return authSecret_; }
    int64_t authMode() const { return authMode_; }
    bool isRemember() const { return remember_; }
    void setRemember(bool remember) { remember_ = remember; }
    const std::string& passwd() const { return passwd_; }
    void setPasswd(std::string passwd) { passwd_ = std::move(passwd); }
    // Through the secure store on every call; any thread.
    std::string email() const;
    void setEmail(const std::string& email);

    // "oauth_ok" of the user defaults, asked at every call.
    bool oAuthReady() const;
    void setAuthModeToOAuthWithAuthToken(const std::string& token, const std::string& secret);
    void setAuthModeToNoAuth();

    static std::map<int64_t, std::string> categories();
    static std::map<int64_t, std::string> privacies();
    static std::optional<std::string> urlStringPhotoCategoryForPhotoCategory(int64_t category);
    static std::optional<std::string> urlStringPhotoPrivacyForPhotoCategory(int64_t privacy);

    // ---- authorisation (synchronous; any thread) ----
    // The service's answer as its form fields; none when it could not be had (no answer, a
    // status other than 200, or the time-out). `unreachable`, when given, tells a service that
    // was not reached (no connection, the time-out, a server error) from one that refused.
    // A cancellation, when given, ends the exchange at once (nothing answered, not unreachable).
    std::optional<ns::Dictionary> requestTokenAndSecret(bool* unreachable = nullptr,
                                                        const std::shared_ptr<VXHTTP::Cancellation>& cancellation = nullptr) const;
    std::optional<ns::Dictionary> authenticate500VXUserName(
        const std::string& userName, const std::string& password, bool* unreachable = nullptr,
        const std::shared_ptr<VXHTTP::Cancellation>& cancellation = nullptr) const;

    // ---- upload ----
    // The signed upload request; none when not authorised.
    std::optional<VXURLRequest> urlRequestToUploadPhoto(const std::vector<uint8_t>& jpeg, const std::string& photoName,
                                                        const std::string& description, int64_t privacy,
                                                        const ns::Dictionary& exif, int64_t category) const;
    std::optional<VXURLRequest> urlRequestToUploadPhoto(const std::vector<uint8_t>& jpeg, const std::string& photoName,
                                                        const std::string& description) const {
        return urlRequestToUploadPhoto(jpeg, photoName, description, 0, {}, -1);
    }

    // A query value as it goes into the upload address (RFC 3986).
    static std::string urlParamEncode(const std::string& text);
    // The answer's form fields: "&" between fields, "=" between name and value, values
    // percent-decoded, "name[]" collected into a list; a field without exactly one "=" skipped.
    static ns::Dictionary parseFormAnswer(const std::string& body);
    // The multipart body around the JPEG.
    static std::string uploadBody(const std::vector<uint8_t>& jpeg);

    static VXSecureStore secureStore();

private:
    void commonInit();
    // "Authorization" for this helper's credentials.
    std::string sign(const VXURLRequest& request, const std::optional<std::string>& token, const std::string& tokenSecret) const;

    std::string host_;
    std::string consumerKey_, consumerSecret_;
    std::string authToken_;
    std::string authSecret_ = " ";
    int64_t authMode_ = 0;
    bool remember_ = false;
    std::string passwd_;
};
