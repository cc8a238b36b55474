#pragma once

#include <functional>
#include <memory>

#include "Platform/Foundation/DispatchQueue.h"

// The one group that asynchronous mask jobs join, so that other code can wait for all of them.
class VXDodgeBurnDispatchGroup {
public:
    static VXDodgeBurnDispatchGroup& shared();

    VXDodgeBurnDispatchGroup() : group_(std::make_shared<ns::DispatchGroup>()) {}

    void enter() { group_->enter(); }
    // Every enter is matched by exactly one leave.
    void leave() { group_->leave(); }
    // Runs the block once on the queue as soon as the group is empty (at once when it is).
    void notifyOnQueue(ns::DispatchQueue& queue, std::function<void()> block) { group_->notify(queue, std::move(block)); }

    const std::shared_ptr<ns::DispatchGroup>& group() const { return group_; }
    void setGroup(std::shared_ptr<ns::DispatchGroup> group) {
        if (group) group_ = std::move(group);
    }

private:
    std::shared_ptr<ns::DispatchGroup> group_;
};
