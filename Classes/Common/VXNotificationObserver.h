#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/VXClasses/VXObject.h"

// One observation a controller wants: who hears, what it calls, the name, and the sender (none
// means any sender). Target and sender are held weakly; a sender that has gone reads as none.
class VXNotificationObserver {
public:
    using Selector = std::function<void(const ns::Notification&)>;

    template <class Target, class Object = VXObject>
    static std::shared_ptr<VXNotificationObserver> instanceWithTarget(const std::shared_ptr<Target>& target,
                                                                      Selector selector, const std::string& key,
                                                                      const std::shared_ptr<Object>& object = nullptr) {
        auto o = std::make_shared<VXNotificationObserver>();
        o->target = target;
        o->selector = std::move(selector);
        o->notificationKey = key;
        o->notificaitonObject = object;
        o->objectIdentity = vxIdentity(object.get());
        return o;
    }

    std::weak_ptr<const void> target;
    Selector selector;
    std::string notificationKey;
    std::weak_ptr<const void> notificaitonObject;

    // The sender to listen to now (the identity it posts with); none when it has gone or was
    // never given.
    const void* currentObject() const { return notificaitonObject.expired() ? nullptr : objectIdentity; }

private:
    const void* objectIdentity = nullptr;
};
