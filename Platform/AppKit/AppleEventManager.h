#pragma once

#include <functional>
#include <string>

namespace ns {

// Requests from other processes, by event class and identifier ("aevt", "quit"). On Linux the
// quit request arrives as SIGTERM or SIGINT (the application routes them here).
class AppleEventManager {
public:
    using Handler = std::function<void()>;
    static AppleEventManager& sharedAppleEventManager();

    // An empty handler removes the one set.
    void setEventHandler(const std::string& eventClass, const std::string& eventID, Handler handler);
    // False when no handler is set for the event.
    bool dispatch(const std::string& eventClass, const std::string& eventID);
    bool hasHandler(const std::string& eventClass, const std::string& eventID) const;
};

}  // namespace ns
