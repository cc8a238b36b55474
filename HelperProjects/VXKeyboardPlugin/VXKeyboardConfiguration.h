#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

// The console service's settings, from the bundle resource "TCPKeyboardPluginConfiguration",
// read on first use and kept for the process.
class VXKeyboardConfiguration {
public:
    static std::string serviceType();
    static std::string serviceName();
    static std::string serviceDomain();
    static uint64_t port();
    // A port the loopback listener can take (1 to 65535) was configured.
    static bool isPluginEnable();
    static std::optional<std::string> loupedeckLayoutAppName();

    // Replaces the resource's settings for the rest of the process (tests); nothing stands for
    // a missing resource.
    static void setConfiguration(std::optional<ns::Dictionary> configuration);

private:
    static std::optional<std::string> stringForKey(const char* key);
};
