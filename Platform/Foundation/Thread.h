#pragma once

namespace ns {

// The main thread is the one that started the process (the one the application's event loop
// and the tests run on).
bool isMainThread();

}  // namespace ns
