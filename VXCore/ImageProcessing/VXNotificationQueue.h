#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/Value.h"

// Marks a request that is never collapsed with another; stays in the posted user info.
extern const char* const kVXNonReplaceableNotificationKey;

// Posts one notification name for one sender a short while after it was asked to, with equal
// requests collapsed into one: requests from any thread are collected on the main thread and
// posted together when the collection timer fires (every run-loop mode, so also while the mouse
// is tracked). Posting is off until allowsSendingNotifications is set.
class VXNotificationQueue : public std::enable_shared_from_this<VXNotificationQueue> {
public:
    using Info = std::optional<ns::Dictionary>;  // none: no user info

    static std::shared_ptr<VXNotificationQueue> initWithNotificationName(const std::string& name,
                                                                         std::weak_ptr<void> sender);
    VXNotificationQueue(std::string name, std::weak_ptr<void> sender);
    ~VXNotificationQueue();
    VXNotificationQueue(const VXNotificationQueue&) = delete;
    VXNotificationQueue& operator=(const VXNotificationQueue&) = delete;

    void queueNotificationWithInfo(const Info& info);
    // A mark asked for without user info cannot be carried: such a request is queued unmarked.
    void queueNotificationWithInfo(const Info& info, bool nonReplaceable);
    // Main thread: posts every pending request in order (only while posting is on) and empties
    // the queue.
    void postDefferedNotifications();
    void forcePostDefferedNotifications();
    // Posts at once on the calling thread, whether posting is on or not.
    void forcePostNotificationWithInfo(const Info& info);
    void setSuspended(bool suspended);
    bool isSuspended() const { return suspended_; }

    const std::string& notificationName() const { return notificationName_; }
    void setNotificationName(std::string name) { notificationName_ = std::move(name); }
    std::weak_ptr<void> sender() const { return sender_; }
    void setSender(std::weak_ptr<void> sender) { sender_ = std::move(sender); }
    bool allowsSendingNotifications() const { return allowsSendingNotifications_.load(); }
    void setAllowsSendingNotifications(bool allows) { allowsSendingNotifications_ = allows; }
    double deferInterval() const { return deferInterval_; }
    void setDeferInterval(double seconds) { deferInterval_ = seconds; }
    const std::vector<std::string>& exceptionalInfoKeys() const { return exceptionalInfoKeys_; }
    void setExceptionalInfoKeys(std::vector<std::string> keys) { exceptionalInfoKeys_ = std::move(keys); }
    const std::vector<Info>& infoQueueArray() const { return infoQueueArray_; }
    const std::shared_ptr<ns::Timer>& deferTimer() const { return deferTimer_; }

private:
    void enqueueOnMainThread(const Info& info, bool nonReplaceable);
    void initializeTimerIfNeeded();
    void post(const Info& info) const;

    std::atomic<bool> allowsSendingNotifications_{false};
    bool suspended_ = false;
    std::string notificationName_;
    std::weak_ptr<void> sender_;
    double deferInterval_ = 0.03;
    std::vector<std::string> exceptionalInfoKeys_;
    std::vector<Info> infoQueueArray_;
    std::shared_ptr<ns::Timer> deferTimer_;
};
