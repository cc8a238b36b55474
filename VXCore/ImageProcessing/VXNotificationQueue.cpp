/*
 * Collects notification requests on the main thread and posts them together when a one-shot timer
 * fires. A request from another thread hops to the main queue first, so the pending list and the
 * timer are touched there only by the enqueuing step. Requests carrying an exceptional key skip
 * the list. Suspending stops the timer but not the collecting.
 */
#include "VXCore/ImageProcessing/VXNotificationQueue.h"

#include <algorithm>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/Thread.h"
#include "Platform/Foundation/MainQueue.h"

const char* const kVXNonReplaceableNotificationKey = "kVXNonReplaceableNotificationKey";

// The timer and main-queue blocks hold weak_from_this(), which is empty unless a shared_ptr owns
// the object, hence make_shared.
std::shared_ptr<VXNotificationQueue> VXNotificationQueue::initWithNotificationName(const std::string& name,
                                                                                   std::weak_ptr<void> sender) {
    return std::make_shared<VXNotificationQueue>(name, std::move(sender));
}

VXNotificationQueue::VXNotificationQueue(std::string name, std::weak_ptr<void> sender)
    : notificationName_(std::move(name)), sender_(std::move(sender)) {}

VXNotificationQueue::~VXNotificationQueue() {
    if (deferTimer_) deferTimer_->invalidate();
}

void VXNotificationQueue::queueNotificationWithInfo(const Info& info) { queueNotificationWithInfo(info, false); }

void VXNotificationQueue::queueNotificationWithInfo(const Info& info, bool nonReplaceable) {
    if (!allowsSendingNotifications()) return;
    if (ns::isMainThread()) {
        enqueueOnMainThread(info, nonReplaceable);
        return;
    }
    ns::MainQueue::async([weak = weak_from_this(), info, nonReplaceable] {
        if (auto self = weak.lock()) self->enqueueOnMainThread(info, nonReplaceable);
    });
}

void VXNotificationQueue::enqueueOnMainThread(const Info& info, bool nonReplaceable) {
    if (info) {
        // One exceptional key is enough to post at once, ahead of whatever is already pending.
        for (const auto& key : exceptionalInfoKeys_) {
            if (info->count(key)) {
                if (allowsSendingNotifications()) post(info);
                return;
            }
        }
    }
    initializeTimerIfNeeded();
    // An equal pending request is dropped and the new one goes last: A, B, then A leaves B, A. The
    // comparison uses the info before it is marked, so a pending marked A differs by its extra key
    // and stays when a plain A follows.
    infoQueueArray_.erase(std::remove(infoQueueArray_.begin(), infoQueueArray_.end(), info), infoQueueArray_.end());
    Info entry = info;
    if (nonReplaceable && entry) (*entry)[kVXNonReplaceableNotificationKey] = true;
    infoQueueArray_.push_back(std::move(entry));
}

void VXNotificationQueue::initializeTimerIfNeeded() {
    // A running timer is left alone, so the delay counts from the first request: with 0.03 s,
    // requests at 0 and 0.02 s both go out at about 0.03 s.
    if (deferTimer_ || suspended_) return;
    deferTimer_ = ns::Timer::timer(deferInterval_, false, [weak = weak_from_this()](ns::Timer&) {
        if (auto self = weak.lock()) {
            // Forgotten first: a request made by an observer during the post starts a new timer
            // instead of waiting for some later request to start one.
            self->deferTimer_.reset();
            self->postDefferedNotifications();
        }
    });
    ns::RunLoop::main().addTimer(deferTimer_, ns::DefaultRunLoopMode);
    ns::RunLoop::main().addTimer(deferTimer_, ns::RunLoopCommonModes);
}

void VXNotificationQueue::post(const Info& info) const {
    if (!allowsSendingNotifications()) return;
    auto sender = sender_.lock();
    ns::NotificationCenter::defaultCenter().post(notificationName_, sender.get(), info ? *info : ns::Dictionary());
}

void VXNotificationQueue::postDefferedNotifications() {
    std::vector<Info> pending;
    // Swapped out first, because an observer may queue a new request during the post and so change
    // the list being walked.
    pending.swap(infoQueueArray_);
    for (const auto& info : pending) post(info);
}

void VXNotificationQueue::forcePostDefferedNotifications() {
    postDefferedNotifications();
    if (deferTimer_) deferTimer_->invalidate();
    deferTimer_.reset();
}

void VXNotificationQueue::forcePostNotificationWithInfo(const Info& info) {
    auto sender = sender_.lock();
    ns::NotificationCenter::defaultCenter().post(notificationName_, sender.get(), info ? *info : ns::Dictionary());
}

void VXNotificationQueue::setSuspended(bool suspended) {
    if (suspended == suspended_) return;
    suspended_ = suspended;
    // The pending list is kept while suspended; resuming starts a fresh timer, so those entries
    // wait one full interval more.
    if (suspended_) {
        if (deferTimer_) deferTimer_->invalidate();
        deferTimer_.reset();
    } else {
        initializeTimerIfNeeded();
    }
}
