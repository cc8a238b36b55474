#include "Platform/Foundation/Thread.h"

#include <thread>

namespace ns {

namespace {
// Static initialisation runs on the thread that loads the program.
const std::thread::id kMainThread = std::this_thread::get_id();
}  // namespace

bool isMainThread() { return std::this_thread::get_id() == kMainThread; }

}  // namespace ns
