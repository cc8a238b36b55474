/*
 * Exercises sign-in, log out and photo upload from the public calls down to the bytes received by
 * a fake service on the local machine. The fixture points the build's host setting at that
 * service, clears the stored settings and records the four notifications in one list. Its helpers
 * start a request and pump the event loop until the completion has run, and the tests then compare
 * the result, the notifications and what the service received. The API helper and the time-out are
 * shared by the whole process, so TearDown puts both back for the next test.
 */
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>

#include <fstream>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/VXServices/VXSecureStore.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "VX500px/API/VXAPIHelper.h"
#include "VX500px/API/VXApiRequest.h"
#include "VX500px/API/VXHTTP.h"
#include "VX500px/tests/FakeService.h"

namespace {

// The service on 127.0.0.1 as the build's API base, and clean settings.
struct Api : ::testing::Test {
    // Declared first, so the temporary folders are set up before the other members and outlive
    // them.
    vxtest::ScopedUserFolders folders;
    fx::FakeService service;
    std::vector<ns::Notification> notifications;
    // Declared after the list, and therefore destroyed before the list that their callbacks append
    // to.
    ns::Observation changed, failed, uploadOk, uploadFailed;

    // The host file is written before setConsumerKey, so a helper made from then on finds it. The
    // value ends in a slash while host() is expected to equal base() without the added one.
    void SetUp() override {
        std::ofstream(folders.resources() / "ExternalProperties.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>VX500pxAPIHost</key><string>"
            << service.base() << "/</string></dict></plist>\n";
        // Removes what an earlier sign-in may have left, so that each test starts signed out.
        auto& d = ns::UserDefaults::standardUserDefaults();
        for (const char* k : {kVXRequestOAuthOk, kVXRequestOAuthToken, kVXRequestOAuthTokenSecter, kVXRequestEmail})
            d.removeObjectForKey(k);
        // All four observers share this recorder, so the list keeps the order in which the
        // notifications were posted.
        auto record = [this](const ns::Notification& n) { notifications.push_back(n); };
        auto& c = ns::NotificationCenter::defaultCenter();
        changed = c.addObserver(VXAuthenticationChangedNotification, nullptr, record);
        failed = c.addObserver(VXAuthenticationFailedNotification, nullptr, record);
        uploadOk = c.addObserver(VXRequestToUploadPhotoCompleted, nullptr, record);
        uploadFailed = c.addObserver(VXRequestToUploadPhotoFailed, nullptr, record);
        VXApiRequest::setConsumerKey(service.consumerKey, service.consumerSecret);
    }
    // One test lowers the time-out to 0.3; leaving it there could make later tests fail on a slow
    // machine.
    void TearDown() override {
        VXApiRequest::clearAPIHelper();
        VXHTTP::setTimeout(60);
    }
    // Sets the credentials on the current helper, as the login form does, and waits for the
    // result. The tests expect 0 for a sign-in, 2 for a refusal or an empty password and 3 when
    // the service could not be reached. SetUp or the test must have installed a helper, because
    // the pointer is used unchecked.
    int signIn(const std::string& email, const std::string& password, bool remember = true) {
        auto helper = VXApiRequest::apiHelper();
        helper->setRemember(remember);
        helper->setEmail(email);
        helper->setPasswd(password);
        // Lies below the real results, so the wait below ends on the first completion, even one
        // that ran before the call returned. A return of -1 means that none came in time.
        int result = -1;
        VXApiRequest::authenticateWithCompletion([&](int r) { result = r; });
        EXPECT_TRUE(fx::pumpUntil([&] { return result >= 0; }));
        return result;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& n : notifications) out.push_back(n.name);
        return out;
    }
    // What the completion delivered. The count is kept beside the flag so that a second call for
    // the same request shows up.
    struct Outcome {
        bool called = false;
        int calls = 0;
        std::optional<ns::Value> result;
        std::optional<VXApiError> error;
    };
    // The completion writes through a reference to o, so the Outcome must stay alive until the
    // request has finished or been cancelled. The returned pointer is null when no request was
    // started.
    std::shared_ptr<VXApiRequest> upload(Outcome& o, std::vector<uint8_t> jpeg, std::string name, std::string description,
                                         int64_t category, int64_t privacy, ns::Dictionary info) {
        return VXApiRequest::requestToUploadPhotoImage(jpeg, name, description, category, privacy, info,
                                                       [&o](const std::optional<ns::Value>& r, const std::optional<VXApiError>& e) {
                                                           o.called = true;
                                                           ++o.calls;
                                                           o.result = r;
                                                           o.error = e;
                                                       });
    }
};

// The category keys run without a gap from 0 to 27: 28 entries in a map with those ends leave no
// room for one. Numbers just outside a table, 28 and -1, give no name.
TEST_F(Api, SettingsTablesAndTheHostOfTheBuild) {
    auto helper = VXApiRequest::apiHelper();
    EXPECT_EQ(helper->host(), service.base());
    EXPECT_EQ(helper->authMode(), 0);
    EXPECT_EQ(helper->authSecret(), " ");
    const auto categories = VXAPIHelper::categories();
    ASSERT_EQ(categories.size(), 28u);
    EXPECT_EQ(categories.begin()->first, 0);
    EXPECT_EQ(categories.rbegin()->first, 27);
    EXPECT_EQ(categories.at(9), "City and Architecture");
    EXPECT_EQ(VXAPIHelper::urlStringPhotoPrivacyForPhotoCategory(1), "Private");
    EXPECT_FALSE(VXAPIHelper::urlStringPhotoCategoryForPhotoCategory(28));
    EXPECT_FALSE(VXAPIHelper::urlStringPhotoPrivacyForPhotoCategory(-1));
    // The %20 is decoded to a space, and the repeated c[] becomes one array under "c". The parts
    // without exactly one equals sign, "bad" and "d=1=2", are dropped, while "e=" is kept with an
    // empty value.
    const auto form = VXAPIHelper::parseFormAnswer("a=1&b=x%20y&c[]=1&c[]=2&bad&d=1=2&e=");
    EXPECT_EQ(*form.at("b").asString(), "x y");
    ASSERT_TRUE(form.at("c").asArray());
    EXPECT_EQ(form.at("c").asArray()->size(), 2u);
    EXPECT_FALSE(form.count("bad") || form.count("d"));
    EXPECT_EQ(*form.at("e").asString(), "");
}

// Checks both steps of the sign-in: the request token from the first answer has to come back in
// the OAuth header of the second request, and the access token from the second is what the helper
// keeps.
TEST_F(Api, SignInSendsSignedRequestsWithTheEncodedPasswordAndRemembersTheToken) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(signIn(service.email, service.password), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    const auto* requestToken = service.last("/v1/oauth/request_token");
    const auto* access = service.last("/v1/oauth/access_token");
    ASSERT_TRUE(requestToken && access);
    EXPECT_TRUE(requestToken->signatureValid);
    EXPECT_TRUE(access->signatureValid);
    EXPECT_EQ(access->oauth.at("oauth_token"), service.requestToken);
    // The ampersand and the equals sign in the password are sent as %26 and %3D; unencoded they
    // would split the form body into extra fields.
    EXPECT_EQ(access->body, "x_auth_mode=client_auth&x_auth_password=p%26ss%3Dword&x_auth_username=ann%40example.org");
    ASSERT_EQ(names(), std::vector<std::string>{VXAuthenticationChangedNotification});
    EXPECT_EQ(notifications[0].userInfo.at(kVXAuthenticatedKey), ns::Value(true));
    auto helper = VXApiRequest::apiHelper();
    EXPECT_EQ(helper->authMode(), 1);
    EXPECT_EQ(helper->authToken(), service.accessToken);
    EXPECT_TRUE(helper->oAuthReady());
    // Remembered: a new helper (the next show) finds the token in the secure store only.
    VXApiRequest::setConsumerKey(service.consumerKey, service.consumerSecret);
    EXPECT_EQ(VXApiRequest::apiHelper()->authToken(), service.accessToken);
    EXPECT_EQ(VXApiRequest::apiHelper()->authSecret(), service.accessSecret);
    EXPECT_FALSE(ns::UserDefaults::standardUserDefaults().objectForKey(kVXRequestOAuthToken));
    // Neither credentials nor tokens may reach the log, the short-lived request secret included.
    for (const std::string& secret : {service.consumerKey, service.consumerSecret, service.password, service.accessToken,
                                      service.accessSecret, service.requestSecret})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// "oauth_ok" and the stored tokens are separate: with remember off the flag is set but no token is
// kept, and a log out removes the tokens but leaves the flag.
TEST_F(Api, RememberOffStoresNoTokenAndLogOutKeepsOAuthOk) {
    EXPECT_EQ(signIn(service.email, service.password, false), 0);
    auto& defaults = ns::UserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults.boolForKey(kVXRequestOAuthOk));
    VXSecureStore store(defaults);
    EXPECT_FALSE(store.secureObjectForKey(kVXRequestOAuthToken));
    EXPECT_FALSE(store.secureObjectForKey(kVXRequestOAuthTokenSecter));
    // The old helper still has the token in memory; a new one shows what was really stored. With
    // nothing stored, the token is empty and the secret is a single space.
    VXApiRequest::setConsumerKey(service.consumerKey, service.consumerSecret);
    EXPECT_EQ(VXApiRequest::apiHelper()->authToken(), "");
    EXPECT_EQ(VXApiRequest::apiHelper()->authSecret(), " ");

    EXPECT_EQ(signIn(service.email, service.password, true), 0);
    EXPECT_EQ(store.secureStringForKey(kVXRequestEmail), service.email);
    // Drops the sign-in's notification, so that the check below counts the log out alone.
    notifications.clear();
    VXApiRequest::removeUserAuthentication();
    EXPECT_FALSE(store.secureObjectForKey(kVXRequestEmail));
    EXPECT_FALSE(store.secureObjectForKey(kVXRequestOAuthToken));
    EXPECT_FALSE(store.secureObjectForKey(kVXRequestOAuthTokenSecter));
    EXPECT_TRUE(defaults.boolForKey(kVXRequestOAuthOk));
    // The helper itself is back in the signed-out mode although the stored flag is still true.
    EXPECT_EQ(VXApiRequest::apiHelper()->authMode(), 0);
    ASSERT_EQ(names(), std::vector<std::string>{VXAuthenticationChangedNotification});
    EXPECT_EQ(notifications[0].userInfo.at(kVXAuthenticatedKey), ns::Value(false));
}

TEST_F(Api, RefusedSignIns) {
    // No password: nothing is sent.
    EXPECT_EQ(signIn(service.email, ""), 2);
    EXPECT_TRUE(service.received.empty());
    EXPECT_TRUE(notifications.empty());
    // A wrong password (401), an answer without both token fields, a service that fails.
    EXPECT_EQ(signIn(service.email, "wrong"), 2);
    // The token secret is missing from this answer, so status 200 alone is not enough for a
    // sign-in.
    service.answers["/v1/oauth/access_token"] = {200, "oauth_token=only-a-token&x=1"};
    EXPECT_EQ(signIn(service.email, service.password), 2);
    // A service that fails said nothing about the login: not reached, not refused.
    service.answers["/v1/oauth/request_token"] = {500, "oauth_token=a&oauth_token_secret=b"};
    EXPECT_EQ(signIn(service.email, service.password), 3);
    // One each for the wrong password, the incomplete answer and the 500. The empty password
    // posted none.
    EXPECT_EQ(names(), std::vector<std::string>(3, VXAuthenticationFailedNotification));
    EXPECT_FALSE(VXApiRequest::apiHelper()->oAuthReady());
    EXPECT_EQ(VXApiRequest::apiHelper()->authMode(), 0);
    // No consumer credentials at all.
    VXApiRequest::clearAPIHelper();
    // The completion runs before the call returns here, so no events need to be pumped.
    int result = -1;
    VXApiRequest::authenticateWithUserName("a", "b", [&](int r) { result = r; });
    EXPECT_EQ(result, 1);
}

// With the network down (nothing listens where the service should be) the sign-in is not
// reached, which is not a refusal.
TEST_F(Api, ANetworkThatIsDownIsNotAWrongLogin) {
    // Listening lets the system pick a free port; closing it again leaves a port number where a
    // connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    std::ofstream(folders.resources() / "ExternalProperties.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>VX500pxAPIHost</key><string>"
        << "http://127.0.0.1:" << port << "/v1/</string></dict></plist>\n";
    // SetUp has already installed a helper with the fake service's address, so it is dropped and
    // made anew after the file has been rewritten.
    VXApiRequest::clearAPIHelper();
    VXApiRequest::setConsumerKey(service.consumerKey, service.consumerSecret);
    EXPECT_EQ(signIn(service.email, service.password), 3);
    EXPECT_TRUE(service.received.empty());
    EXPECT_FALSE(VXApiRequest::apiHelper()->oAuthReady());
}

// An answer with true as its third value keeps the service silent. For a sign-in that ends in
// result 3, for an upload in the time-out code of the URL error domain.
TEST_F(Api, ASilentServiceEndsInATimeOut) {
    VXHTTP::setTimeout(0.3);
    service.answers["/v1/oauth/request_token"] = {200, "", true};
    EXPECT_EQ(signIn(service.email, service.password), 3);
    EXPECT_EQ(names(), std::vector<std::string>{VXAuthenticationFailedNotification});

    ASSERT_EQ(signIn(service.email, service.password), 3);  // still silent
    // With the service answering again the same helper signs in, so the earlier time-outs left
    // nothing behind that blocks it.
    service.answers.clear();
    ASSERT_EQ(signIn(service.email, service.password), 0);
    service.answers["/v1/photos/upload"] = {200, "", true};
    Outcome o;
    upload(o, {1, 2, 3}, "n", "d", 1, 0, {});
    ASSERT_TRUE(fx::pumpUntil([&] { return o.called; }));
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->error.domain, VXRequestErrorURLDomain);
    EXPECT_EQ(o.error->error.code, VXRequestErrorTimedOut);
}

// Checks the values that are replaced on the way: the empty name and description go out as a
// space, %20, and category -1 goes out as 0. From the user information the camera and the latitude
// are sent, but "other" is not.
TEST_F(Api, UploadSendsTheFieldsAndTheMultipartBodyByteForByte) {
    ASSERT_EQ(signIn(service.email, service.password), 0);
    notifications.clear();
    // Holds a zero byte, a CR LF pair, a dash and bytes above 0x7F, so a body cut at a zero or
    // converted as text would not match.
    const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0x00, 0x0D, 0x0A, 0x2D, 0xFF, 0xD9};
    Outcome o;
    testing::internal::CaptureStderr();
    auto request = upload(o, jpeg, "", "", -1, 1,
                          {{"camera", ns::Value("Maker X&Y=1")}, {"latitude", ns::Value(48.5)}, {"other", ns::Value(1)}});
    ASSERT_TRUE(request);
    ASSERT_TRUE(fx::pumpUntil([&] { return o.called; }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(o.error);
    ASSERT_TRUE(o.result && o.result->asDictionary());
    // Status 2 stands for a completed upload here; the cancelled one further down ends with 4.
    EXPECT_EQ(request->requestStatus(), 2);
    const auto* r = service.last("/v1/photos/upload");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->signatureValid);
    EXPECT_EQ(r->oauth.at("oauth_token"), service.accessToken);
    EXPECT_EQ(r->query, "name=%20&description=%20&category=0&privacy=1&camera=Maker%20X%26Y%3D1&latitude=48.5");
    EXPECT_EQ(r->headers.at("content-type"), "multipart/form-data; boundary=----------0xKhTmLb0uNdArY");
    // Each delimiter line is the header's boundary with two more dashes in front, and the closing
    // one has two behind it as well. The blank line after Content-Location separates the part's
    // headers from the image bytes.
    const std::string expected = std::string("------------0xKhTmLb0uNdArY\r\n") + "Content-Type: image/jpeg\r\n" +
                                 "Content-Transfer-Encoding: binary\r\n" + "Content-ID: <file>\r\n" +
                                 "Content-Disposition: form-data; name=\"file\"; filename=\"file.jpg\"\r\n" +
                                 "Content-Location: file\r\n\r\n" + std::string(jpeg.begin(), jpeg.end()) +
                                 "\r\n------------0xKhTmLb0uNdArY--\r\n\r\n";
    EXPECT_EQ(r->body, expected);
    EXPECT_EQ(names(), std::vector<std::string>{VXRequestToUploadPhotoCompleted});
    // The finished request has left the list of running ones although this test still holds a
    // pointer to it.
    EXPECT_EQ(VXApiRequest::requestsInProgress(), 0u);
    for (const std::string& secret : {service.consumerKey, service.consumerSecret, service.accessToken, service.accessSecret})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// Status 422 becomes code 11, and 400, 403 and 404 become code 1, all in the API domain. The HTTP
// status remains readable in the underlying error, and the notification carries the mapped code.
TEST_F(Api, RefusedUploadsMapToTheFrameworksErrors) {
    ASSERT_EQ(signIn(service.email, service.password), 0);
    for (const auto& [status, code] : std::vector<std::pair<int, int64_t>>{{422, 11}, {400, 1}, {403, 1}, {404, 1}}) {
        // Cleared on each pass, so that exactly one failure notification per upload can be
        // checked.
        notifications.clear();
        service.answers["/v1/photos/upload"] = {status, "{\"error\":\"no\"}"};
        Outcome o;
        upload(o, {1}, "a", "b", 3, 0, {});
        ASSERT_TRUE(fx::pumpUntil([&] { return o.called; }));
        ASSERT_TRUE(o.error) << status;
        EXPECT_EQ(o.error->error.domain, VXRequestAPIDomain);
        EXPECT_EQ(o.error->error.code, code) << status;
        ASSERT_TRUE(o.error->underlying);
        EXPECT_EQ(o.error->underlying->code, status);
        ASSERT_EQ(names(), std::vector<std::string>{VXRequestToUploadPhotoFailed});
        EXPECT_EQ(notifications[0].userInfo.at("code"), ns::Value(code));
        EXPECT_EQ(o.calls, 1);
    }
    // Another refusal keeps its connection error.
    service.answers["/v1/photos/upload"] = {500, ""};
    // A 500 is not mapped: the status itself is the code, in the connection domain.
    Outcome o;
    upload(o, {1}, "a", "b", 3, 0, {});
    ASSERT_TRUE(fx::pumpUntil([&] { return o.called; }));
    EXPECT_EQ(o.error->error.domain, VXRequestErrorConnectionDomain);
    EXPECT_EQ(o.error->error.code, 500);
}

// Without a sign-in or without a helper the upload returns null and has already called the
// completion, with code 1 or 0, and the service receives nothing. The second half cancels a
// running upload.
TEST_F(Api, UploadWithoutSignInOrCredentialsAndCancel) {
    Outcome notSignedIn;
    EXPECT_FALSE(upload(notSignedIn, {1}, "a", "b", 0, 0, {}));
    ASSERT_TRUE(notSignedIn.called && notSignedIn.error);
    EXPECT_EQ(notSignedIn.error->error.domain, VXRequestErrorRequestDomain);
    EXPECT_EQ(notSignedIn.error->error.code, 1);
    VXApiRequest::clearAPIHelper();
    Outcome noHelper;
    EXPECT_FALSE(upload(noHelper, {1}, "a", "b", 0, 0, {}));
    ASSERT_TRUE(noHelper.error);
    EXPECT_EQ(noHelper.error->error.code, 0);
    EXPECT_TRUE(service.received.empty());

    VXApiRequest::setConsumerKey(service.consumerKey, service.consumerSecret);
    ASSERT_EQ(signIn(service.email, service.password), 0);
    service.answers["/v1/photos/upload"] = {200, "", true};
    Outcome o;
    auto request = upload(o, {1}, "a", "b", 0, 0, {});
    // Waits until the upload has reached the silent service, so that cancel meets a request that
    // is under way.
    ASSERT_TRUE(fx::pumpUntil([&] { return service.last("/v1/photos/upload") != nullptr; }));
    // The completion runs inside the first cancel, since no events are pumped before the check,
    // and the second cancel must not call it again.
    request->cancel();
    request->cancel();
    EXPECT_EQ(o.calls, 1);
    ASSERT_TRUE(o.error);
    EXPECT_EQ(o.error->error.domain, VXRequestErrorRequestDomain);
    EXPECT_EQ(o.error->error.code, 4);
    EXPECT_EQ(request->requestStatus(), 4);
    // Gives a late answer or an abort signal of the connection the chance to arrive; the count
    // must stay at 1.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(VXApiRequest::requestsInProgress(), 0u);
}

// The stored flag alone puts a new helper in mode 1, so the upload starts without a token. Its
// secret is then the single space, and the service must compute the same signature with it.
TEST_F(Api, WithNoStoredSecretTheUploadIsSignedWithASpace) {
    ns::UserDefaults::standardUserDefaults().setBool(kVXRequestOAuthOk, true);
    VXApiRequest::setConsumerKey(service.consumerKey, service.consumerSecret);
    auto helper = VXApiRequest::apiHelper();
    EXPECT_EQ(helper->authMode(), 1);
    EXPECT_EQ(helper->authSecret(), " ");
    Outcome o;
    upload(o, {1}, "a", "b", 0, 0, {});
    ASSERT_TRUE(fx::pumpUntil([&] { return o.called; }));
    const auto* r = service.last("/v1/photos/upload");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->signatureValid) << "signed with the token secret \" \"";
}

}  // namespace
