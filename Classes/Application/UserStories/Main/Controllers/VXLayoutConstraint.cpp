/*
 * Moves constraints from their present constants to given targets over a fixed time. Progress
 * comes from the clock and not from a tick count, so a late tick jumps ahead instead of stretching
 * the animation.
 */
#include "Classes/Application/UserStories/Main/Controllers/VXLayoutConstraint.h"

#include <algorithm>

#include "Platform/Foundation/Clock.h"

std::shared_ptr<VXConstraintAnimationGroup> VXConstraintAnimationGroup::run(
    std::vector<std::pair<std::weak_ptr<VXLayoutConstraint>, double>> targets, std::function<void()> completion,
    double duration) {
    auto group = std::make_shared<VXConstraintAnimationGroup>();
    for (auto& [weak, to] : targets)
        if (auto c = weak.lock()) group->tracks_.push_back({weak, c->constant(), to});
    group->completion_ = std::move(completion);
    group->duration_ = std::max(0.0, duration);
    group->start_ = ns::now();
    // The timer captures the group weakly, so without this self-reference the group would die as
    // soon as the caller dropped the result.
    group->keepAlive_ = group;
    std::weak_ptr<VXConstraintAnimationGroup> weak = group;
    group->timer_ = ns::Timer::scheduledTimer(kFrameInterval, true, [weak](ns::Timer&) {
        if (auto g = weak.lock()) g->step();
    });
    return group;
}

void VXConstraintAnimationGroup::step() {
    const double elapsed = ns::now() - start_;
    const double t = duration_ <= 0.0 ? 1.0 : std::clamp(elapsed / duration_, 0.0, 1.0);
    // Slow at both ends: t = 0.25 gives 0.0625 * 2.5 = 0.15625, and t = 0.5 gives 0.5.
    const double eased = t * t * (3.0 - 2.0 * t);
    for (const Track& track : tracks_)
        if (auto c = track.constraint.lock()) c->setConstant(t >= 1.0 ? track.to : track.from + (track.to - track.from) * eased);
    if (t < 1.0) return;
    if (timer_) timer_->invalidate();
    timer_.reset();
    auto completion = std::move(completion_);
    completion_ = nullptr;
    // The completion may start a new group; this one lets go of itself last.
    auto self = std::move(keepAlive_);
    if (completion) completion();
}
