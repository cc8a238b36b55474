#pragma once

#include <string>

class VXServiceUtils {
public:
    // The product's name, from which the image library's host context is chosen.
    static std::string applicationName() { return "CorvaneHDR2018"; }
    // The prefix of the application group that the application and its Photos extension share.
    static std::string containerIdentifier() { return "Q7RN2KXH5C"; }
};

// Posted, with no object, just before the application quits on another process's request.
inline constexpr const char* kVXApplicationWillTerminateNotification = "kVXApplicationWillTerminateNotification";
