#include "Platform/VXServices/VXServiceUtils.h"

#include <mutex>
#include <utility>

#include "Platform/VXClasses/NSBundle+VXAdditions.h"

ns::Dictionary VXServiceUtils::externalProperties() {
    return VXBundleAdditions::dictionaryFromPlistNamed(VXBundleAdditions::appBundle(), "ExternalProperties")
        .value_or(ns::Dictionary());
}


namespace {

class UnavailableSubscriptionService final : public VXSubscriptionService {
public:
    void subscribeUserWithName(const std::string&, const std::string&, const std::string&,
                               const Completion& completion) override {
        if (completion) completion(false, kVXSubscriptionUnavailableCode);
    }
    bool syncCanShowEmailCollector() override { return false; }
};

std::mutex& serviceMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<VXSubscriptionService>& installedService() {
    static std::shared_ptr<VXSubscriptionService> s = std::make_shared<UnavailableSubscriptionService>();
    return s;
}

bool isLetterOrDigit(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool validLocalPart(const std::string& local) {
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.') return false;
    static const std::string allowed = "!#$%&'*+-/=?^_`{|}~.";
    char previous = 0;
    for (unsigned char c : local) {
        // Bytes above 127 let internationalised addresses through; controls, spaces and quotes do not.
        if (!isLetterOrDigit(c) && c < 128 && allowed.find(char(c)) == std::string::npos) return false;
        if (c == '.' && previous == '.') return false;
        previous = char(c);
    }
    return true;
}

bool validDomain(const std::string& domain) {
    if (domain.empty() || domain.size() > 253) return false;
    std::size_t start = 0, labels = 0;
    std::string last;
    while (start <= domain.size()) {
        const std::size_t dot = domain.find('.', start);
        const std::string label = domain.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (unsigned char c : label)
            if (!isLetterOrDigit(c) && c != '-' && c < 128) return false;
        ++labels;
        last = label;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (labels < 2 || last.size() < 2) return false;
    for (unsigned char c : last)
        if (c >= '0' && c <= '9') return false;
    return true;
}

}  // namespace

bool VXServiceUtils::validateEmail(const std::string& email) {
    if (email.size() > 254) return false;
    const std::size_t at = email.find('@');
    if (at == std::string::npos || email.find('@', at + 1) != std::string::npos) return false;
    return validLocalPart(email.substr(0, at)) && validDomain(email.substr(at + 1));
}

void VXServiceUtils::subscribeUserWithName(const std::string& name, const std::string& email, const std::string& url,
                                           const VXSubscriptionService::Completion& completion) {
    subscriptionService()->subscribeUserWithName(name, email, url, completion);
}

bool VXServiceUtils::syncCanShowEmailCollector() { return subscriptionService()->syncCanShowEmailCollector(); }

std::shared_ptr<VXSubscriptionService> VXServiceUtils::setSubscriptionService(
    std::shared_ptr<VXSubscriptionService> service) {
    if (!service) service = std::make_shared<UnavailableSubscriptionService>();
    std::lock_guard<std::mutex> lock(serviceMutex());
    return std::exchange(installedService(), std::move(service));
}

std::shared_ptr<VXSubscriptionService> VXServiceUtils::subscriptionService() {
    std::lock_guard<std::mutex> lock(serviceMutex());
    return installedService();
}
