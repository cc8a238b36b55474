#pragma once

#include <functional>
#include <list>
#include <memory>

namespace vexa {

// A callback that, when called, returns the action to run (possibly empty). Observers hold it
// weakly: when its owner drops the shared callback, the listener expires.
using ListenerCallback = std::function<std::function<void()>()>;
using Listener = std::weak_ptr<ListenerCallback>;

// Tells the images and compute units that registered a listener that new pixels arrived.
// Listeners are never removed; expired ones are passed over.
class UpdateObserver {
public:
    void addListener(Listener listener);
    // Calls every live callback in order of addition, then runs the actions they returned,
    // in the same order, with no owner locked.
    void notifyAll();

private:
    std::list<Listener> listeners_;
};

}  // namespace vexa
