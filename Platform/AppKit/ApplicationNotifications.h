#pragma once

namespace ns {

// Posted (object: the application) once the delegate has agreed to terminate: whoever started
// background work cancels it. Apart from the widgets' Application.h so that the framework below
// them, which observes it, can name it too.
inline constexpr const char* NSApplicationWillTerminateNotification = "NSApplicationWillTerminateNotification";

}  // namespace ns
