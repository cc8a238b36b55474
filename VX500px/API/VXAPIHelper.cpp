/*
 * Builds and signs the requests to the photo service and keeps the login they are signed with.
 * Login takes two exchanges: requestTokenAndSecret fetches a first token, and
 * authenticate500VXUserName signs the second request with it and returns the service's fields
 * without storing them. The caller hands the final pair to setAuthModeToOAuthWithAuthToken, and
 * urlRequestToUploadPhoto signs with it from then on. A helper made with an empty host takes its
 * host and any stored login from commonInit.
 */
#include "VX500px/API/VXAPIHelper.h"

#include <charconv>
#include <cmath>

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXSLocalization.h"
#include "Platform/VXServices/VXSecureStore.h"
#include "Platform/VXServices/VXServiceUtils.h"
#include "VX500px/API/VXHTTP.h"
#include "VX500px/API/VXOAuthSigner.h"

namespace {

// A missing key and a value that is not a string both give an empty string, so callers cannot tell
// the two apart.
std::string externalProperty(const char* key) {
    const ns::Dictionary props = VXServiceUtils::externalProperties();
    const auto it = props.find(key);
    const std::string* s = it != props.end() ? it->second.asString() : nullptr;
    return s ? *s : std::string();
}

// The format must contain "%@": replace throws std::out_of_range when find returns npos. With the
// host "h", "%@/oauth/access_token" becomes "h/oauth/access_token".
std::string withHost(const char* format, const std::string& host) {
    std::string out = format;
    out.replace(out.find("%@"), 2, host);
    return out;
}

// A value of the metadata as text: numbers in their shortest form, strings as they are.
std::optional<std::string> asText(const ns::Value& v) {
    if (const std::string* s = v.asString()) return *s;
    if (const auto* i = v.asInteger()) return std::to_string(*i);
    if (const auto* d = v.asReal()) {
        // Infinity and NaN give no text, so the upload address leaves such a field out.
        if (!std::isfinite(*d)) return std::nullopt;
        char buffer[32];
        // Writes the shortest digits that read back as the same double, so 2.8 gives "2.8". That
        // takes at most 24 characters, so the buffer cannot run out. No terminating zero is
        // written, which is why the string is built up to r.ptr.
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, *d);
        return std::string(buffer, r.ptr);
    }
    return std::nullopt;
}

}  // namespace

std::string VXURLRequest::header(const std::string& name) const {
    // Names are compared exactly, case included, and the first match wins. An absent header reads
    // as an empty string.
    for (const auto& [n, v] : headers)
        if (n == name) return v;
    return {};
}

VXAPIHelper::VXAPIHelper(std::string host, std::string consumerKey, std::string consumerSecret)
    : host_(std::move(host)), consumerKey_(std::move(consumerKey)), consumerSecret_(std::move(consumerSecret)) {
    // With an explicit host nothing stored is read: the helper starts with mode 0, an empty token
    // and a secret of one space.
    if (host_.empty()) commonInit();
}

// The address formats add their own "/", so a base of "h/" would otherwise lead to
// "h//oauth/request_token".
std::string VXAPIHelper::defaultHost() {
    std::string host = externalProperty(kVX500pxAPIHostKey);
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

std::string VXAPIHelper::privacyPolicyAddress() { return externalProperty(kVX500pxPrivacyPolicyKey); }

VXSecureStore VXAPIHelper::secureStore() { return VXSecureStore(ns::UserDefaults::standardUserDefaults()); }

void VXAPIHelper::commonInit() {
    host_ = defaultHost();
    // A snapshot taken at construction. oAuthReady reads the setting itself, so it also sees
    // changes made elsewhere.
    authMode_ = ns::UserDefaults::standardUserDefaults().boolForKey(kVXRequestOAuthOk) ? 1 : 0;
    auto store = secureStore();
    // The secure store moves a plain copy of either value in on this first read.
    authToken_ = store.secureStringForKey(kVXRequestOAuthToken);
    authSecret_ = store.secureStringForKey(kVXRequestOAuthTokenSecter);
    // A missing secret is held as one space, the same value the member starts with and
    // setAuthModeToNoAuth puts back.
    if (authSecret_.empty()) authSecret_ = " ";
}

std::string VXAPIHelper::email() const { return secureStore().secureStringForKey(kVXRequestEmail); }

void VXAPIHelper::setEmail(const std::string& email) {
    // An empty address is handed on as no value at all, not as an empty string.
    secureStore().secureSetObject(email.empty() ? std::nullopt : std::optional<ns::Value>(ns::Value(email)), kVXRequestEmail);
}

bool VXAPIHelper::oAuthReady() const { return ns::UserDefaults::standardUserDefaults().boolForKey(kVXRequestOAuthOk); }

void VXAPIHelper::setAuthModeToOAuthWithAuthToken(const std::string& token, const std::string& secret) {
    authMode_ = 1;
    authToken_ = token;
    authSecret_ = secret;
    ns::UserDefaults::standardUserDefaults().setBool(kVXRequestOAuthOk, true);
    // The members are set either way, so signing works for this object's lifetime; only the stored
    // copy depends on remember_. Call setRemember before this method if the login is to be kept.
    if (remember_) {
        auto store = secureStore();
        store.secureSetObject(ns::Value(token), kVXRequestOAuthToken);
        store.secureSetObject(ns::Value(secret), kVXRequestOAuthTokenSecter);
    }
}

// The stored values are removed whatever remember_ says, because an earlier sign-in may have
// written them.
void VXAPIHelper::setAuthModeToNoAuth() {
    authMode_ = 0;
    authToken_.clear();
    authSecret_ = " ";
    auto store = secureStore();
    store.secureRemoveObjectForKey(kVXRequestEmail);
    store.secureRemoveObjectForKey(kVXRequestOAuthTokenSecter);
    store.secureRemoveObjectForKey(kVXRequestOAuthToken);
}

std::map<int64_t, std::string> VXAPIHelper::categories() {
    // The position in this array is the category's number, so entries must not be reordered or
    // removed: "Film" is 2 and "Urban Exploration" is 27.
    static const char* const names[] = {"Uncategorized", "Celebrities", "Film", "Journalism", "Nude", "Black and White",
                                        "Still Life", "People", "Landscapes", "City and Architecture", "Abstract",
                                        "Animals", "Macro", "Travel", "Fashion", "Commercial", "Concert", "Sport",
                                        "Nature", "Performing Arts", "Family", "Street", "Underwater", "Food",
                                        "Fine Art", "Wedding", "Transportation", "Urban Exploration"};
    std::map<int64_t, std::string> out;
    for (int64_t i = 0; i < int64_t(std::size(names)); ++i) out[i] = VXSLocalization::localizedStringForKey(names[i], "");
    return out;
}

std::map<int64_t, std::string> VXAPIHelper::privacies() {
    return {{0, VXSLocalization::localizedStringForKey("Public", "")},
            {1, VXSLocalization::localizedStringForKey("Private", "")}};
}

// Gives the localised name, not percent-encoded; a number outside 0 to 27 gives nullopt.
std::optional<std::string> VXAPIHelper::urlStringPhotoCategoryForPhotoCategory(int64_t category) {
    const auto table = categories();
    const auto it = table.find(category);
    return it == table.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::optional<std::string> VXAPIHelper::urlStringPhotoPrivacyForPhotoCategory(int64_t privacy) {
    const auto table = privacies();
    const auto it = table.find(privacy);
    return it == table.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::string VXAPIHelper::urlParamEncode(const std::string& text) { return VXOAuthSigner::percentEncode(text); }

ns::Dictionary VXAPIHelper::parseFormAnswer(const std::string& body) {
    ns::Dictionary out;
    std::size_t start = 0;
    // After the last field start is size + 1, which ends the loop. With "<=", an empty body or a
    // trailing "&" costs one pass over an empty field, which is skipped because it has no "=".
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string field = body.substr(start, end - start);
        start = end + 1;
        const std::size_t eq = field.find('=');
        if (eq == std::string::npos || field.find('=', eq + 1) != std::string::npos) continue;
        // Decoding comes after the splitting, so an encoded "%26" or "%3D" stays part of its value
        // instead of acting as a separator.
        std::string name = VXOAuthSigner::percentDecode(field.substr(0, eq));
        std::string value = VXOAuthSigner::percentDecode(field.substr(eq + 1));
        // "a[]=1&a[]=2" gives "a" as a list of "1" and "2". A bare "[]" keeps its name because of
        // the size test. For a plain name that is repeated, the last value wins.
        if (name.size() > 2 && name.ends_with("[]")) {
            name.resize(name.size() - 2);
            auto& slot = out[name];
            if (!slot.asArray()) slot = ns::Value(ns::Array{});
            slot.asArray()->push_back(ns::Value(value));
        } else {
            out[name] = ns::Value(value);
        }
    }
    return out;
}

std::string VXAPIHelper::sign(const VXURLRequest& request, const std::optional<std::string>& token,
                              const std::string& tokenSecret) const {
    // The signer gets the request as it stands now, so the address, method, body and Content-Type
    // must be final before this call. That is why callers add the Authorization header last.
    VXOAuthSigner::Request r;
    r.url = request.url;
    r.method = request.method;
    r.body = request.body;
    r.contentType = request.header("Content-Type");
    r.consumerKey = consumerKey_;
    r.consumerSecret = consumerSecret_;
    r.token = token;
    r.tokenSecret = tokenSecret;
    return VXOAuthSigner::authorizationHeader(r);
}

namespace {
// No connection, the time-out or the service's own failure: nothing was said about the login.
bool notReached(const VXHTTP::Response& answer) { return answer.failure.has_value() || answer.status >= 500; }
}  // namespace

std::optional<ns::Dictionary> VXAPIHelper::requestTokenAndSecret(bool* unreachable,
                                                                  const std::shared_ptr<VXHTTP::Cancellation>& cancellation) const {
    VXURLRequest request;
    request.url = withHost(VXAPIHelperRequestToken, host_);
    request.method = VXRequestMethodPOST;
    // No token exists yet, so nullopt is passed with an empty token secret.
    request.headers.emplace_back("Authorization", sign(request, std::nullopt, ""));
    const auto answer = VXHTTP::sendSynchronously(request, cancellation);
    // Written before the early return, so the caller's flag is set on each outcome: 503 gives
    // true, 401 and 200 give false, and a cancelled exchange gives false even when it carries a
    // failure.
    if (unreachable) *unreachable = notReached(answer) && !answer.cancelled;
    if (answer.failure || answer.status != 200) return std::nullopt;
    return parseFormAnswer(answer.body);
}

std::optional<ns::Dictionary> VXAPIHelper::authenticate500VXUserName(const std::string& userName,
                                                                     const std::string& password, bool* unreachable,
                                                                     const std::shared_ptr<VXHTTP::Cancellation>& cancellation) const {
    const auto requestToken = requestTokenAndSecret(unreachable, cancellation);
    // The first exchange has already set unreachable, and the password is not sent.
    if (!requestToken) return std::nullopt;
    // A field missing from the first answer becomes an empty string, and the second request is
    // still sent.
    auto field = [&](const char* key) {
        const auto it = requestToken->find(key);
        const std::string* s = it != requestToken->end() ? it->second.asString() : nullptr;
        return s ? *s : std::string();
    };
    VXURLRequest request;
    request.url = withHost(VXAPIHelperAccessToken, host_);
    request.method = VXRequestMethodPOST;
    // Both values are encoded so that they cannot break up the form: the password "a&b" travels as
    // "a%26b".
    request.body = "x_auth_mode=client_auth&x_auth_password=" + VXOAuthSigner::percentEncode(password) +
                   "&x_auth_username=" + VXOAuthSigner::percentEncode(userName);
    request.headers.emplace_back("Authorization", sign(request, field(kVXRequestOAuthToken), field(kVXRequestOAuthTokenSecter)));
    const auto answer = VXHTTP::sendSynchronously(request, cancellation);
    if (unreachable) *unreachable = notReached(answer) && !answer.cancelled;
    if (answer.failure || answer.status != 200) return std::nullopt;
    return parseFormAnswer(answer.body);
}

std::string VXAPIHelper::uploadBody(const std::vector<uint8_t>& jpeg) {
    // The delimiter lines must use the same boundary that urlRequestToUploadPhoto names in its
    // Content-Type header, so both take it from kVXUploadBoundary. The parts start with "--" plus
    // the boundary, and the closing line has a further "--" after it.
    const std::string boundary = kVXUploadBoundary;
    std::string body = "--" + boundary + "\r\n";
    body += "Content-Type: image/jpeg\r\n";
    body += "Content-Transfer-Encoding: binary\r\n";
    body += "Content-ID: <file>\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"file.jpg\"\r\n";
    // The second line break makes the empty line that ends the part's headers; the image bytes
    // must follow it directly.
    body += "Content-Location: file\r\n\r\n";
    // The length is passed explicitly because JPEG data contains zero bytes.
    body.append(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    body += "\r\n--" + boundary + "--\r\n\r\n";
    return body;
}

std::optional<VXURLRequest> VXAPIHelper::urlRequestToUploadPhoto(const std::vector<uint8_t>& jpeg,
                                                                 const std::string& photoName,
                                                                 const std::string& description, int64_t privacy,
                                                                 const ns::Dictionary& exif, int64_t category) const {
    // VXApiRequest reports this nullopt as the "not logged in" error.
    if (authMode_ == 0) return std::nullopt;
    // An empty name or description is sent as one space, encoded as "%20". Category -1, which the
    // short overload passes, goes out as 0, "Uncategorized". Privacy and other category numbers
    // are not range-checked.
    std::string url = host_ + "/photos/upload?name=" + urlParamEncode(photoName.empty() ? " " : photoName) +
                      "&description=" + urlParamEncode(description.empty() ? " " : description) +
                      "&category=" + std::to_string(category == -1 ? 0 : category) +
                      "&privacy=" + std::to_string(privacy);
    // Every value is encoded, numbers too: metadata comes from the photo's file, and a text
    // with "&" or "=" must not add fields of its own.
    for (const char* key : {"shutter_speed", "focal_length", "aperture", "iso", "camera", "lens", "latitude", "longitude"}) {
        const auto it = exif.find(key);
        if (it == exif.end()) continue;
        // An aperture of 2.8 adds "&aperture=2.8". Values that are neither text nor finite numbers
        // add nothing, and keys outside the list above are ignored.
        if (const auto text = asText(it->second)) url += std::string("&") + key + "=" + urlParamEncode(*text);
    }
    VXURLRequest request;
    request.url = url;
    request.method = VXRequestMethodPOST;
    request.headers.emplace_back("Content-Type", std::string("multipart/form-data; boundary=") + kVXUploadBoundary);
    request.body = uploadBody(jpeg);
    request.headers.emplace_back("Authorization", sign(request, authToken_, authSecret_));
    return request;
}
