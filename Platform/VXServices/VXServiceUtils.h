#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Platform/Foundation/Value.h"

// The maker's subscription service: subscribes a name and an e-mail address to a pack and says
// whether the e-mail collector may be offered. Each field is handed over as its own value.
class VXSubscriptionService {
public:
    // Success, or failure with the service's error code.
    using Completion = std::function<void(bool success, int64_t errorCode)>;
    virtual ~VXSubscriptionService() = default;
    virtual void subscribeUserWithName(const std::string& name, const std::string& email, const std::string& url,
                                       const Completion& completion) = 0;
    // A synchronous request; may block.
    virtual bool syncCanShowEmailCollector() = 0;
};

// The error code of a subscription that could not reach the service.
inline constexpr int64_t kVXSubscriptionUnavailableCode = -1;

class VXServiceUtils {
public:
    // The product's name, from which the image library's host context is chosen.
    static std::string applicationName() { return "CorvaneHDR2018"; }
    // The prefix of the application group that the application and its Photos extension share.
    static std::string containerIdentifier() { return "Q7RN2KXH5C"; }
    // Web links by key, from the bundle resource "ExternalProperties.plist"; empty without it.
    static ns::Dictionary externalProperties();

    // Whether the text looks like one e-mail address (local part, "@", a dotted domain).
    static bool validateEmail(const std::string& email);
    // Through the installed subscription service. The maker's service is not reachable from this
    // platform: by default every subscription fails with kVXSubscriptionUnavailableCode and the
    // collector is never to be offered.
    static void subscribeUserWithName(const std::string& name, const std::string& email, const std::string& url,
                                      const VXSubscriptionService::Completion& completion);
    static bool syncCanShowEmailCollector();
    // Installs a service (empty: the default); returns the previous one. Any thread.
    static std::shared_ptr<VXSubscriptionService> setSubscriptionService(std::shared_ptr<VXSubscriptionService> service);
    static std::shared_ptr<VXSubscriptionService> subscriptionService();
};

// Posted, with no object, just before the application quits on another process's request.
inline constexpr const char* kVXApplicationWillTerminateNotification = "kVXApplicationWillTerminateNotification";
