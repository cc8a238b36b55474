#pragma once

// What the application's 500px tests share: the service's API base in the resources, the
// user's keys in ShareCredentials.plist, and the photo read back from an upload.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageIO/ImageSource.h"
#include "VX500px/API/VXApiRequest.h"
#include "VX500px/tests/FakeService.h"

namespace fivehundredtest {

namespace fs = std::filesystem;

// The shipped ExternalProperties.plist written to `to` with the API base at the service; false
// when the shipped file names no API base.
inline bool writeExternalProperties(const fs::path& shipped, const fs::path& to, const fx::FakeService& service) {
    std::ifstream in(shipped);
    std::string plist((std::istreambuf_iterator<char>(in)), {});
    const std::string real = "https://api.500px.com/v1";
    const auto at = plist.find(real);
    if (at == std::string::npos) return false;
    plist.replace(at, real.size(), service.base());
    std::ofstream(to, std::ios::trunc) << plist;
    return true;
}

// The service's keys where the application reads them, and no sign-in remembered.
inline void giveKeysAndForgetSignIn(const fs::path& configHome, const fx::FakeService& service) {
    fs::create_directories(configHome / "CorvaneHDR");
    std::ofstream(configHome / "CorvaneHDR" / "ShareCredentials.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        << "<key>500pxConsumerKey</key><string>" << service.consumerKey << "</string>"
        << "<key>500pxConsumerSecret</key><string>" << service.consumerSecret << "</string></dict></plist>\n";
    for (const char* k : {kVXRequestOAuthOk, kVXRequestOAuthToken, kVXRequestOAuthTokenSecter, kVXRequestEmail})
        ns::UserDefaults::standardUserDefaults().removeObjectForKey(k);
}

// The photo of an upload's multipart body, written to `file` and opened; none when the body
// holds no file part.
inline std::shared_ptr<imageio::ImageSource> uploadedPhoto(const fx::Received& upload, const fs::path& file) {
    const std::string marker = "Content-Location: file\r\n\r\n";
    const std::string tail = "\r\n------------0xKhTmLb0uNdArY--\r\n\r\n";
    const auto at = upload.body.find(marker);
    if (at == std::string::npos || upload.body.size() < at + marker.size() + tail.size()) return nullptr;
    std::ofstream(file, std::ios::binary)
        << upload.body.substr(at + marker.size(), upload.body.size() - at - marker.size() - tail.size());
    return imageio::ImageSource::createWithPath(file.string());
}

}  // namespace fivehundredtest
