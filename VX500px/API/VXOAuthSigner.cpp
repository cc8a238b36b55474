/*
 * Signs a request for OAuth 1.0 and writes the result as an Authorization header. The oauth fields
 * are gathered with the parameters of the query and of a form body, brought into one canonical
 * text, and hashed with the two secrets. Parameters are decoded on the way in and encoded again on
 * the way out, so that different spellings of one value sign alike. Nothing is kept between calls.
 */
#include "VX500px/API/VXOAuthSigner.h"
#include "Platform/VXClasses/NSString+VXAdditions.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <ctime>
#include <Platform/Text/Text.h>

namespace VXOAuthSigner {

namespace {

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Answers -1 for a character that is no hex digit, which percentDecode tests before it uses the
// value.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decides whether the body's parameters belong in the signature. The type is compared without its
// suffix, so one followed by "; charset=utf-8" still counts. A missing type counts too, in step
// with qtRequest, which sends such a body under the form type.
bool formBody(const Request& r) {
    if (r.body.empty()) return false;
    std::string type = VXStringAdditions::lowercased(r.contentType.substr(0, r.contentType.find(';')));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    if (!type.empty() && type != "application/x-www-form-urlencoded") return false;
    // Only text can be a form: an image or other bytes add no parameters.
    return std::all_of(r.body.begin(), r.body.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
}

}  // namespace

std::string percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Read as unsigned, because the shift and the mask need 0 to 255: byte 0xE9 gives 14 and 9,
    // hence "%E9". A negative char would index outside the table.
    for (unsigned char c : text) {
        if (unreserved(c)) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string percentDecode(const std::string& text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie inside the text: "%41" gives "A", while a final "%4" or a "%zz" is
        // copied as it stands.
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

Parameters parseParameters(const std::string& text, bool plusIsSpace) {
    Parameters out;
    std::size_t start = 0;
    // After the last pair, start becomes size + 1 and ends the loop. Empty pairs are skipped:
    // "a=1&&b" gives ("a", "1") and ("b", "").
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            // Split at the first "=" and before decoding, so that an encoded separator stays in
            // the value: "a=b%3Dc" gives "a" and "b=c".
            const std::size_t eq = pair.find('=');
            out.emplace_back(percentDecode(pair.substr(0, eq), plusIsSpace),
                             eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1), plusIsSpace));
        }
        start = end + 1;
    }
    return out;
}

std::string baseStringURI(const std::string& url) {
    const QUrl u = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    const std::string scheme = u.scheme().toLower().toStdString();
    std::string out = scheme + "://" + u.host(QUrl::FullyEncoded).toLower().toStdString();
    const int port = u.port();
    // QUrl answers -1 when the URL names no port. A default port is dropped only for its own
    // scheme: 443 goes with https but stays with http.
    if (port >= 0 && !((scheme == "http" && port == 80) || (scheme == "https" && port == 443)))
        out += ":" + std::to_string(port);
    const std::string path = u.path(QUrl::FullyEncoded).toStdString();
    out += path.empty() ? "/" : path;
    return out;
}

std::string signatureBaseString(const std::string& method, const std::string& url, const Parameters& parameters) {
    Parameters encoded;
    encoded.reserve(parameters.size());
    for (const auto& [name, value] : parameters) encoded.emplace_back(percentEncode(name), percentEncode(value));
    // Sorted after the encoding, by name and then by value, because OAuth orders the encoded
    // bytes. Repeated names all stay.
    std::sort(encoded.begin(), encoded.end());
    std::string normalized;
    for (const auto& [name, value] : encoded) {
        if (!normalized.empty()) normalized += '&';
        normalized += name + "=" + value;
    }
    // The joined parameters are encoded a second time: "a b" with the value "c&d" is first
    // a%20b=c%26d, then a%2520b%3Dc%2526d.
    return text::upperCase(method) + "&" + percentEncode(baseStringURI(url)) + "&" + percentEncode(normalized);
}

std::string signature(const std::string& baseString, const std::string& consumerSecret, const std::string& tokenSecret) {
    // The "&" stays even when the token secret is empty, as it is before the user is authorised.
    const QByteArray key = QByteArray::fromStdString(percentEncode(consumerSecret) + "&" + percentEncode(tokenSecret));
    return QMessageAuthenticationCode::hash(QByteArray::fromStdString(baseString), key, QCryptographicHash::Sha1)
        .toBase64()
        .toStdString();
}

Parameters oauthParameters(const Request& r) {
    Parameters oauth;
    oauth.emplace_back("oauth_nonce", r.nonce ? *r.nonce : QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString());
    oauth.emplace_back("oauth_timestamp", std::to_string(r.timestamp ? *r.timestamp : int64_t(std::time(nullptr))));
    oauth.emplace_back("oauth_signature_method", "HMAC-SHA1");
    oauth.emplace_back("oauth_version", "1.0");
    oauth.emplace_back("oauth_consumer_key", r.consumerKey);
    if (r.token) oauth.emplace_back("oauth_token", *r.token);

    // Copied before the signature joins the fields, as the signature cannot cover itself.
    Parameters all = oauth;
    const std::size_t q = r.url.find('?');
    if (q != std::string::npos) {
        const std::size_t hash = r.url.find('#', q);
        // The fragment is cut off, and "+" stays a plus here, while in the form body below it
        // means a space.
        for (auto& p : parseParameters(r.url.substr(q + 1, hash == std::string::npos ? std::string::npos : hash - q - 1), false))
            all.push_back(std::move(p));
    }
    if (formBody(r))
        for (auto& p : parseParameters(r.body, true)) all.push_back(std::move(p));
    oauth.emplace_back("oauth_signature",
                       signature(signatureBaseString(r.method, r.url, all), r.consumerSecret, r.tokenSecret));
    return oauth;
}

std::string authorizationHeader(const Request& request) {
    std::string out = "OAuth ";
    bool first = true;
    for (const auto& [name, value] : oauthParameters(request)) {
        if (!first) out += ", ";
        first = false;
        // The encoding covers quotes and commas too, so a value cannot end its field early. The
        // "+", "/" and "=" of base64 become %2B, %2F and %3D.
        out += percentEncode(name) + "=\"" + percentEncode(value) + "\"";
    }
    return out;
}

}  // namespace VXOAuthSigner
