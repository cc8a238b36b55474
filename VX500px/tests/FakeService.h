/*
 * Answers HTTP requests inside the test program and keeps a parsed copy of each complete one, so a
 * test can drive the real client and then look at what it sent. Bytes from a socket gather in a
 * buffer until headers and body are there; then the request is parsed, its signature checked, the
 * result recorded, and an answer taken from the overrides or the built-in routes. The server works
 * through Qt's event loop, so nothing is answered unless the test keeps that loop turning, which
 * pumpUntil does.
 */
#pragma once

// The tests' stand-in for the 500px service: an HTTP server on 127.0.0.1 that answers the
// token and upload requests and checks each OAuth signature on its own (Qt's percent-encoding,
// not the framework's).
#include <QApplication>
#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Foundation/RunLoop.h"
#include <Platform/Text/Text.h>

namespace fx {

inline QApplication& app() {
    // A program with its own QApplication (the application's tests) keeps it.
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these must
    // outlive this call; hence static.
    static int argc = 1;
    static char name[] = "vx500px_tests";
    static char* argv[] = {name, nullptr};
    // The final 0 keeps a platform already set in the environment. The variable must be in place
    // before QApplication is built, which reads it.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: Qt's input devices must not be torn down by exit handlers.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Runs Qt's loop and the main run loop until the condition holds (a guard deadline only).
template <typename F>
bool pumpUntil(F condition) {
    // Measured on the steady clock, so a test that replaces the program's own clock neither stalls
    // nor trips this deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is tested first, so one that already holds returns true without running either
    // loop.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ns::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Received {
    std::string method, target, path, query;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    bool signatureValid = false;
    std::map<std::string, std::string> oauth;
};

struct Answer {
    int status = 200;
    std::string body;
    // Never answers (the time-out is tested with it).
    bool silent = false;
};

class FakeService {
public:
    std::string consumerKey = "test-consumer-key";
    std::string consumerSecret = "test-consumer-secret";
    std::string requestToken = "request-token", requestSecret = "request-secret";
    std::string accessToken = "access-token-1", accessSecret = "access-secret-1";
    // The password holds & and = on purpose: sent without encoding, it would arrive as the
    // password p and a separate field ss, and the login would be refused.
    std::string email = "ann@example.org", password = "p&ss=word";
    std::vector<Received> received;
    // Overrides the answer to a path.
    std::map<std::string, Answer> answers;

    FakeService() {
        app();
        // Port 0 lets the system pick a free port; base() and port() read back the one chosen.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it returns null.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/v1"; }
    int port() const { return server_.serverPort(); }
    // Searches from the newest request back, so repeated calls to one path give the latest. The
    // pointer goes into received and may dangle once another request is recorded; null means that
    // no request had this path.
    const Received* last(const std::string& path) const {
        for (auto it = received.rbegin(); it != received.rend(); ++it)
            if (it->path == path) return &*it;
        return nullptr;
    }

    static std::string enc(const std::string& s) { return QByteArray::fromStdString(s).toPercentEncoding().toStdString(); }
    static std::string dec(const std::string& s, bool plus) {
        std::string t = s;
        // Done before percent-decoding, so that an encoded plus, %2B, still comes out as + and not
        // as a space.
        if (plus) std::replace(t.begin(), t.end(), '+', ' ');
        return QByteArray::fromPercentEncoding(QByteArray::fromStdString(t)).toStdString();
    }

private:
    // Runs for each batch of bytes that arrives; while the request is incomplete it returns and
    // leaves the buffer for the next call.
    void read(QTcpSocket* s) {
        auto& buffer = buffers_[s];
        buffer += s->readAll().toStdString();
        const auto headerEnd = buffer.find("\r\n\r\n");
        if (headerEnd == std::string::npos) return;
        Received r;
        std::size_t lineEnd = buffer.find("\r\n");
        const std::string requestLine = buffer.substr(0, lineEnd);
        const auto sp1 = requestLine.find(' '), sp2 = requestLine.rfind(' ');
        r.method = requestLine.substr(0, sp1);
        r.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        std::size_t at = lineEnd + 2;
        while (at < headerEnd) {
            const auto e = buffer.find("\r\n", at);
            const std::string line = buffer.substr(at, e - at);
            const auto colon = line.find(':');
            const std::string name = text::lowerCase(line.substr(0, colon));
            std::string value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            r.headers[name] = value;
            at = e + 2;
        }
        const std::size_t length = r.headers.count("content-length") ? std::stoul(r.headers["content-length"]) : 0;
        // The 4 is the length of the separator after the headers: with headerEnd at 100 and a body
        // of 20 bytes, 124 bytes are needed.
        if (buffer.size() < headerEnd + 4 + length) return;
        r.body = buffer.substr(headerEnd + 4, length);
        // This destroys the string that buffer refers to, so whatever is needed from it must be
        // copied out before.
        buffers_.erase(s);
        const auto q = r.target.find('?');
        r.path = r.target.substr(0, q);
        r.query = q == std::string::npos ? std::string() : r.target.substr(q + 1);
        check(r);
        received.push_back(r);
        const Answer a = respond(r);
        // The request is already recorded here, so a test can wait for it with last() while the
        // socket stays open without a reply.
        if (a.silent) return;
        const std::string reason = a.status == 200 ? "OK" : "Error";
        std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + reason + "\r\nContent-Length: " +
                          std::to_string(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
        s->write(out.data(), qint64(out.size()));
        s->flush();
        s->disconnectFromHost();
    }

    Answer respond(const Received& r) {
        // Overrides come before the signature check, so a test can force a status whether or not
        // the request was signed correctly.
        if (auto it = answers.find(r.path); it != answers.end()) return it->second;
        if (!r.signatureValid) return {401, "bad signature"};
        if (r.path == "/v1/oauth/request_token")
            return {200, "oauth_token=" + requestToken + "&oauth_token_secret=" + requestSecret + "&oauth_callback_confirmed=true"};
        if (r.path == "/v1/oauth/access_token") {
            std::map<std::string, std::string> form;
            for (const auto& [n, v] : split(r.body, true)) form[n] = v;
            if (form["x_auth_username"] != email || form["x_auth_password"] != password || form["x_auth_mode"] != "client_auth")
                return {401, "wrong login"};
            return {200, "oauth_token=" + accessToken + "&oauth_token_secret=" + accessSecret};
        }
        if (r.path == "/v1/photos/upload") return {200, "{\"photo\":{\"id\":42}}"};
        return {404, ""};
    }

    static std::vector<std::pair<std::string, std::string>> split(const std::string& text, bool plus) {
        std::vector<std::pair<std::string, std::string>> out;
        std::size_t start = 0;
        // After the last piece start lies past the end, which stops the loop. For a=1&&b the
        // result is a with 1 and b with an empty value; the empty piece between is dropped.
        while (start <= text.size() && !text.empty()) {
            std::size_t e = text.find('&', start);
            if (e == std::string::npos) e = text.size();
            const std::string pair = text.substr(start, e - start);
            const auto eq = pair.find('=');
            if (!pair.empty()) out.emplace_back(dec(pair.substr(0, eq), plus), eq == std::string::npos ? "" : dec(pair.substr(eq + 1), plus));
            start = e + 1;
        }
        return out;
    }

    // Rebuilds the signature from the request as received and compares; an early return leaves
    // signatureValid false.
    void check(Received& r) {
        std::string auth = r.headers["authorization"];
        if (auth.rfind("OAuth ", 0) != 0) return;
        auth = auth.substr(6);
        std::size_t at = 0;
        while (at < auth.size()) {
            const auto eq = auth.find("=\"", at);
            const auto close = auth.find('"', eq + 2);
            if (eq == std::string::npos || close == std::string::npos) return;
            std::string name = auth.substr(at, eq - at);
            while (!name.empty() && (name.front() == ' ' || name.front() == ',')) name.erase(0, 1);
            r.oauth[dec(name, false)] = dec(auth.substr(eq + 2, close - eq - 2), false);
            at = close + 1;
        }
        std::vector<std::pair<std::string, std::string>> params;
        // The signature cannot cover itself, so it is left out of the parameters that are signed.
        for (const auto& [n, v] : r.oauth)
            if (n != "oauth_signature") params.emplace_back(n, v);
        for (auto& p : split(r.query, false)) params.push_back(p);
        const std::string type = r.headers["content-type"];
        // A form body's fields are signed along with the rest, while other bodies, such as
        // multipart, add nothing. A plus means a space in the form body but stays a plus in the
        // query.
        if (type.rfind("application/x-www-form-urlencoded", 0) == 0)
            for (auto& p : split(r.body, true)) params.push_back(p);
        // Encoding comes before sorting because OAuth orders parameters by their encoded bytes;
        // equal names are then ordered by value.
        for (auto& [n, v] : params) n = enc(n), v = enc(v);
        std::sort(params.begin(), params.end());
        std::string norm;
        for (const auto& [n, v] : params) norm += (norm.empty() ? "" : "&") + n + "=" + v;
        const std::string uri = "http://127.0.0.1:" + std::to_string(server_.serverPort()) + r.path;
        // norm is encoded a second time here, so a space in a value is %20 in norm and %2520 in
        // base.
        const std::string base = r.method + "&" + enc(uri) + "&" + enc(norm);
        // With no token this stays empty and the key ends in &. A token that is neither of the two
        // known ones gets a secret that does not match theirs.
        std::string tokenSecret;
        if (r.oauth.count("oauth_token"))
            tokenSecret = r.oauth["oauth_token"].empty()        ? " "
                          : r.oauth["oauth_token"] == requestToken ? requestSecret
                          : r.oauth["oauth_token"] == accessToken ? accessSecret : "?";
        const QByteArray key = QByteArray::fromStdString(enc(consumerSecret) + "&" + enc(tokenSecret));
        const std::string expected =
            QMessageAuthenticationCode::hash(QByteArray::fromStdString(base), key, QCryptographicHash::Sha1).toBase64().toStdString();
        // operator[] turns a missing field into an empty string, which then fails its comparison.
        // For nonce and time, whatever is not empty passes.
        r.signatureValid = r.oauth["oauth_consumer_key"] == consumerKey && r.oauth["oauth_signature"] == expected &&
                           r.oauth["oauth_signature_method"] == "HMAC-SHA1" && r.oauth["oauth_version"] == "1.0" &&
                           !r.oauth["oauth_nonce"].empty() && !r.oauth["oauth_timestamp"].empty();
    }

    QTcpServer server_;
    // Requests still arriving, kept per socket so that overlapping connections do not mix their
    // bytes.
    std::map<QTcpSocket*, std::string> buffers_;
};

}  // namespace fx
