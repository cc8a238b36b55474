/*
 * Ties a controller's notification observers to its current document. The subclass's records say
 * what to observe; adding turns each into a live registration, and removing builds the records
 * again and matches them against the stored registrations. Records must therefore come out with
 * the same target, key and object both times.
 */
#include "Classes/Common/VXViewController.h"

#include <algorithm>

namespace {
// Compares ownership, not addresses, so two weak pointers still match after their target has died,
// when lock() would give null for both.
bool sameOwner(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}
}  // namespace

VXViewController::VXViewController(const std::string& nibName, const std::string& bundlePath)
    : VXBundleViewController(nibName, bundlePath) {}

// The registrations end with their observations.
VXViewController::~VXViewController() = default;

// Takes nothing off first, unlike setMainModel(), so a second call would register the records
// twice.
void VXViewController::initWithMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    mainModel_ = model;
    if (model) addNotificationObserversForMainModel(model);
}

void VXViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) {
    const auto old = mainModel_.lock();
    if (old == model) return;
    // Taken off while the old document is still the main model, so the records name its senders.
    remNotificationObserversForMainModel(old);
    mainModel_ = model;
    if (model) addNotificationObserversForMainModel(model);
}

void VXViewController::addNotificationObserversForMainModel(const std::shared_ptr<VXMainModelProtocol>&) {
    for (const auto& record : notificationObserversForMainModel()) {
        if (!record) continue;
        std::weak_ptr<const void> target = record->target;
        // Copied out because the record is a temporary that may be gone when a notification
        // arrives.
        auto selector = record->selector;
        ns::Observation observation = ns::NotificationCenter::defaultCenter().addObserver(
            record->notificationKey, record->currentObject(), [target, selector](const ns::Notification& n) {
                // The locked pointer holds the target alive for the whole call.
                if (auto alive = target.lock(); alive && selector) selector(n);
            });
        registrations_.push_back({record->target, record->notificationKey, record->currentObject(), std::move(observation)});
    }
}

void VXViewController::remNotificationObserversForMainModel(const std::shared_ptr<VXMainModelProtocol>&) {
    for (const auto& record : notificationObserversForMainModel()) {
        if (!record) continue;
        const void* object = record->currentObject();
        // Erases every match, so duplicate records registered together also go together.
        registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(),
                                            [&](const Registration& r) {
                                                return sameOwner(r.target, record->target) &&
                                                       r.key == record->notificationKey && r.object == object;
                                            }),
                             registrations_.end());
    }
}
