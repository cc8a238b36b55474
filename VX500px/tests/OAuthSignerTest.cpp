/*
 * Checks the signer against published OAuth examples whose results are known, then against small
 * cases of its own. The examples go through the stages in turn, from parameters to base string to
 * signature to header, so a failure shows which stage broke. Nonce and time are fixed wherever an
 * exact result is compared, since both are signed.
 */
#include <gtest/gtest.h>

#include "VX500px/API/VXOAuthSigner.h"

namespace {

using namespace VXOAuthSigner;

// OAuth Core 1.0, Appendix A.5: the photos.example.net request, with its fixed nonce and time.
TEST(OAuthSigner, ReproducesTheOAuthCoreWorkedExample) {
    Request r;
    r.url = "http://photos.example.net/photos?file=vacation.jpg&size=original";
    r.method = "GET";
    r.consumerKey = "dpf43f3p2l4k3l03";
    r.consumerSecret = "kd24iq12o263ja94";
    r.token = "nnpp935s01sl7vtp";
    r.tokenSecret = "pfsferu6ol9j7j98";
    r.nonce = "kllo9940pd9333jh";
    r.timestamp = 1191242096;
    // Written out by hand, so the base string is tested apart from oauthParameters, which is
    // checked further down. The order differs from the expected string, so sorting is tested too.
    const Parameters params = {{"file", "vacation.jpg"},
                               {"size", "original"},
                               {"oauth_consumer_key", "dpf43f3p2l4k3l03"},
                               {"oauth_token", "nnpp935s01sl7vtp"},
                               {"oauth_signature_method", "HMAC-SHA1"},
                               {"oauth_timestamp", "1191242096"},
                               {"oauth_nonce", "kllo9940pd9333jh"},
                               {"oauth_version", "1.0"}};
    const std::string base = signatureBaseString("GET", r.url, params);
    EXPECT_EQ(base,
              "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%3Ddpf43f3p2l4k3l03"
              "%26oauth_nonce%3Dkllo9940pd9333jh%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1191242096"
              "%26oauth_token%3Dnnpp935s01sl7vtp%26oauth_version%3D1.0%26size%3Doriginal");
    EXPECT_EQ(signature(base, r.consumerSecret, r.tokenSecret), "tR6+Na56gBbPLb/Fzz0kKFVu/NP=");
    const auto oauth = oauthParameters(r);
    // The signature must come last; the comparisons that use back() rely on it.
    ASSERT_EQ(oauth.back().first, "oauth_signature");
    EXPECT_EQ(oauth.back().second, "tR6+Na56gBbPLb/Fzz0kKFVu/NP=");
    // The header keeps its own order, not the sorted one, and encodes the signature's +, / and =
    // as %2B, %2F and %3D.
    EXPECT_EQ(authorizationHeader(r),
              "OAuth oauth_nonce=\"kllo9940pd9333jh\", oauth_timestamp=\"1191242096\", oauth_signature_method=\"HMAC-SHA1\", "
              "oauth_version=\"1.0\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_token=\"nnpp935s01sl7vtp\", "
              "oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\"");
}

// RFC 5849, section 3.4.1.1: query and form parameters with encodings, repeated names and
// empty values; an explicit default port dropped.
TEST(OAuthSigner, ReproducesTheRFC5849BaseString) {
    const std::string url = "http://EXAMPLE.COM:80/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b";
    // The value of b5 decodes once to =%3D. Encoded for the parameter list it is %3D%253D, and
    // encoded again in the base string %253D%25253D.
    Parameters params = parseParameters("b5=%3D%253D&a3=a&c%40=&a2=r%20b", false);
    // Here + is a space, so a3 becomes "2 q" and ends as 2%2520q. It sorts before the a3 from the
    // query, whose value is a. The bare c2 gets an empty value.
    for (auto& p : parseParameters("c2&a3=2+q", true)) params.push_back(p);
    for (auto p : Parameters{{"oauth_consumer_key", "9djdj82h48djs9d2"},
                             {"oauth_token", "kkg2d1bg8f75shh5"},
                             {"oauth_signature_method", "HMAC-SHA1"},
                             {"oauth_timestamp", "137131201"},
                             {"oauth_nonce", "7d8f3e4a"}})
        params.push_back(p);
    // The method is passed in lower case and must come out as POST.
    EXPECT_EQ(signatureBaseString("post", url, params),
              "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D"
              "%26c%2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a"
              "%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");
    // A port that is not the default stays, while the query goes.
    EXPECT_EQ(baseStringURI("https://www.example.net:8080/?q=1"), "https://www.example.net:8080/");
}

TEST(OAuthSigner, EncodingAndWhichBodiesCount) {
    // The last character is two bytes in UTF-8, and each byte is encoded by itself.
    EXPECT_EQ(percentEncode("a-b._~ &=+/é"), "a-b._~%20%26%3D%2B%2F%C3%A9");
    // Lower-case hex digits are accepted, an invalid escape such as %zz passes through unchanged,
    // and + stays unless the second argument asks for a space.
    EXPECT_EQ(percentDecode("%26%3d%zz+"), "&=%zz+");
    EXPECT_EQ(percentDecode("a+b", true), "a b");
    Request form;
    form.url = "http://h/x";
    // No content type is set here, and the comparison below expects such a body to be signed as a
    // form.
    form.body = "x_auth_mode=client_auth&x_auth_password=a%26b";
    form.consumerKey = "k";
    form.consumerSecret = "s";
    form.nonce = "n";
    form.timestamp = 1;
    Request binary = form;
    binary.contentType = "multipart/form-data; boundary=b";
    Request none = form;
    none.body.clear();
    // A form body changes the signature; a multipart body signs like no body at all.
    EXPECT_NE(oauthParameters(form).back().second, oauthParameters(none).back().second);
    EXPECT_EQ(oauthParameters(binary).back().second, oauthParameters(none).back().second);
    // Without a fixed nonce and time each header differs.
    Request fresh = none;
    fresh.nonce.reset();
    fresh.timestamp.reset();
    EXPECT_NE(authorizationHeader(fresh), authorizationHeader(fresh));
}

}  // namespace
