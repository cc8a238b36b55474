#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Platform/Foundation/RunLoop.h"

// One number of a view's layout that code drives (an offset or an inset) with its priority;
// the owning view lays itself out again on every change.
class VXLayoutConstraint {
public:
    explicit VXLayoutConstraint(double constant = 0.0, int priority = 750) : constant_(constant), priority_(priority) {}

    double constant() const { return constant_; }
    void setConstant(double constant) {
        if (constant == constant_) return;
        constant_ = constant;
        if (onChange) onChange();
    }
    int priority() const { return priority_; }
    void setPriority(int priority) {
        if (priority == priority_) return;
        priority_ = priority;
        if (onChange) onChange();
    }

    std::function<void()> onChange;

private:
    double constant_;
    int priority_;
};

// A group of constraint changes animated together with the ease-in-ease-out curve over the
// animation groups' default duration, stepped by a timer of the main run loop; the completion runs once,
// on the main thread, when the last step is applied. The group keeps itself alive until then.
class VXConstraintAnimationGroup : public std::enable_shared_from_this<VXConstraintAnimationGroup> {
public:
    static constexpr double kDefaultDuration = 0.25;
    static constexpr double kFrameInterval = 1.0 / 60.0;

    // Starts at once; constraints are held weakly.
    static std::shared_ptr<VXConstraintAnimationGroup> run(
        std::vector<std::pair<std::weak_ptr<VXLayoutConstraint>, double>> targets, std::function<void()> completion,
        double duration = kDefaultDuration);

    void step();

private:
    struct Track {
        std::weak_ptr<VXLayoutConstraint> constraint;
        double from = 0, to = 0;
    };
    std::vector<Track> tracks_;
    std::function<void()> completion_;
    double start_ = 0, duration_ = kDefaultDuration;
    std::shared_ptr<ns::Timer> timer_;
    std::shared_ptr<VXConstraintAnimationGroup> keepAlive_;
};
