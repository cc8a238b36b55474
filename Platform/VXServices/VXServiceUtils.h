#pragma once

#include <string>

#include "Platform/Foundation/Value.h"

class VXServiceUtils {
public:
    // The product's name, from which the image library's host context is chosen.
    static std::string applicationName() { return "CorvaneHDR2018"; }
    // The prefix of the application group that the application and its Photos extension share.
    static std::string containerIdentifier() { return "Q7RN2KXH5C"; }
    // Web links by key, from the bundle resource "ExternalProperties.plist"; empty without it.
    static ns::Dictionary externalProperties();
};

// Posted, with no object, just before the application quits on another process's request.
inline constexpr const char* kVXApplicationWillTerminateNotification = "kVXApplicationWillTerminateNotification";
