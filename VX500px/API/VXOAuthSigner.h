#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// OAuth 1.0 request signing with HMAC-SHA1: the "Authorization" header of a request from its
// URL, method and body, the consumer's credentials and, once authorised, the user's token.
namespace VXOAuthSigner {

using Parameters = std::vector<std::pair<std::string, std::string>>;

// RFC 3986: unreserved characters kept, every other byte of the UTF-8 text as "%XX" (upper case).
std::string percentEncode(const std::string& text);
// "%XX" decoded; "+" as a space when `plusIsSpace` (form bodies). Malformed escapes stay as
// they are.
std::string percentDecode(const std::string& text, bool plusIsSpace = false);
// The name-value pairs of a query or a form body, decoded, in their order; a pair without "="
// has an empty value.
Parameters parseParameters(const std::string& text, bool plusIsSpace);

// The scheme, host (lower case, default port dropped) and path of the URL.
std::string baseStringURI(const std::string& url);
// The signature base string: method, base URI and the sorted, encoded parameters.
std::string signatureBaseString(const std::string& method, const std::string& url, const Parameters& parameters);
// The base64 HMAC-SHA1 of the base string, keyed with the encoded secrets joined by "&".
std::string signature(const std::string& baseString, const std::string& consumerSecret, const std::string& tokenSecret);

struct Request {
    std::string url;
    std::string method = "POST";
    std::string body;
    // A body of this type (or of none, as an HTTP POST of a plain form) is read for parameters.
    std::string contentType;
    std::string consumerKey, consumerSecret;
    std::optional<std::string> token;
    std::string tokenSecret;
    // Fixed by tests; a new UUID and the current time otherwise.
    std::optional<std::string> nonce;
    std::optional<int64_t> timestamp;
};

// The oauth_* fields of the header (signature included), in the order they are written.
Parameters oauthParameters(const Request& request);
// "OAuth oauth_nonce=\"…\", …".
std::string authorizationHeader(const Request& request);

}  // namespace VXOAuthSigner
