#pragma once

// A small peer of our own for the tests: a test program that finds "VX_DO_RECORDING_PEER" in
// its environment acts as the child instead of running tests. It announces itself with its pid,
// then appends every message it receives to the file named there, one line each ("selector
// arg arg"), until the end of the stream. With "VX_DO_PEER_STALL" set to the parent's pid it
// announces itself and then never reads. With "VX_DO_PEER_FDS" it first writes the numbers of
// the descriptors it was started with to the file named there, one a line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

#include "Platform/DistributedObjects/DOChannel.h"
#include "Platform/Foundation/RunLoop.h"

namespace dotest {

inline int runRecordingPeer(const char* path) {
    if (const char* list = std::getenv("VX_DO_PEER_FDS")) {
        std::string names;
        // Listed before anything here opens a descriptor of its own, but the listing's.
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) names += e.path().filename().string() + "\n";
        std::ofstream(list) << names;
    }
    auto channel = ns::DOChannel::inherited();
    if (!channel) return 2;
    channel->send({"ShadowpinAppDidFinishLaunching", {std::to_string(getpid())}});
    if (const char* stall = std::getenv("VX_DO_PEER_STALL")) {
        // Holds its end open and reads nothing until the parent goes. The parent names itself:
        // under load it can be gone before this line runs, and a parent read here would then be
        // the reaper, waited on for ever. A minute is the most it ever waits.
        const pid_t parent = pid_t(std::atol(stall));
        for (int i = 0; i < 1200 && getppid() == parent; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return 0;
    }
    while (auto m = channel->receive()) {
        std::ofstream out(path, std::ios::app);
        out << m->selector;
        for (const auto& a : m->arguments) out << ' ' << a;
        out << '\n';
        out.flush();
        if (m->selector == "terminate") break;
    }
    return 0;
}

// Runs before main: the test program turns into the peer when asked to.
struct RecordingPeerHook {
    RecordingPeerHook() {
        if (const char* path = std::getenv("VX_DO_RECORDING_PEER")) std::_Exit(runRecordingPeer(path));
    }
};
inline RecordingPeerHook recordingPeerHook;

inline std::string selfExecutable() {
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// What the peer has recorded so far.
inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Pumps the main run loop until the condition holds or a generous deadline passes: the peer is
// another process, so its answers come when they come.
template <typename F>
bool pumpUntil(F condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ns::RunLoop::main().runOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace dotest
