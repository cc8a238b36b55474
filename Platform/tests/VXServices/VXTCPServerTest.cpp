// The console bridge's server under load: idle connections, a full descriptor table.
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <utility>  // before Asio, whose coroutine header needs it under C++20
#include <boost/asio.hpp>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/VXServices/VXTCPServer.h"

namespace {

using tcp = boost::asio::ip::tcp;

struct Recorder : VXTCPServerDelegate {
    int connected = 0, disconnected = 0;
    std::vector<std::string> received;
    void serverDidConnect(VXTCPServer&, const std::shared_ptr<VXTCPConnection>&) override { ++connected; }
    void serverDidDisconnect(VXTCPServer&, const std::shared_ptr<VXTCPConnection>&) override { ++disconnected; }
    void serverDidReceiveString(VXTCPServer&, const std::string& s, const std::shared_ptr<VXTCPConnection>&) override {
        received.push_back(s);
    }
};

// A console that connects and says hello; true once the server has heard it.
bool workingSession(boost::asio::io_context& io, VXTCPServer& server, Recorder& recorder) {
    tcp::socket socket(io);
    boost::system::error_code ec;
    socket.connect({boost::asio::ip::address_v4::loopback(), server.port()}, ec);
    if (ec) return false;
    boost::asio::write(socket, boost::asio::buffer(std::string("hello") + VXTCPDefaultMessageTerminator), ec);
    if (ec) return false;
    const size_t before = recorder.received.size();
    return ns::RunLoop::main().runUntil([&] { return recorder.received.size() > before; }) &&
           recorder.received.back() == std::string("hello") + VXTCPDefaultMessageTerminator;
}

TEST(VXTCPServer, IdleConnectionsCannotLockAWorkingConsoleOut) {
    auto recorder = std::make_shared<Recorder>();
    VXTCPServer server("_x._tcp.", "n", "local.", 0);
    server.setDelegate(recorder);
    ASSERT_TRUE(server.start());
    boost::asio::io_context io;
    std::vector<std::unique_ptr<tcp::socket>> idle;
    for (int i = 0; i < 1100; ++i) {
        auto socket = std::make_unique<tcp::socket>(io);
        boost::system::error_code ec;
        socket->connect({boost::asio::ip::address_v4::loopback(), server.port()}, ec);
        ASSERT_FALSE(ec) << i << ": " << ec.message();
        idle.push_back(std::move(socket));
    }
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return recorder->connected == 1100; })) << recorder->connected;
    EXPECT_LE(recorder->connected - recorder->disconnected, int(VXTCPServer::kMaximumSessions)) << "sessions are capped";
    EXPECT_TRUE(workingSession(io, server, *recorder));
    server.stop();
}

TEST(VXTCPServer, AConsoleThatSaysNothingIsDropped) {
    auto recorder = std::make_shared<Recorder>();
    VXTCPServer server("_x._tcp.", "n", "local.", 0);
    server.setDelegate(recorder);
    server.setSessionLimits(4, std::chrono::milliseconds(50));
    ASSERT_TRUE(server.start());
    boost::asio::io_context io;
    tcp::socket quiet(io);
    quiet.connect({boost::asio::ip::address_v4::loopback(), server.port()});
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return recorder->disconnected == 1; }));
    // The server closed its end: the console reads the end of the stream.
    std::array<char, 8> buffer{};
    boost::system::error_code ec;
    quiet.read_some(boost::asio::buffer(buffer), ec);
    EXPECT_EQ(ec, boost::asio::error::eof);
    server.stop();
}

TEST(VXTCPServer, AcceptingGoesOnOnceDescriptorsComeBack) {
    auto recorder = std::make_shared<Recorder>();
    VXTCPServer server("_x._tcp.", "n", "local.", 0);
    server.setDelegate(recorder);
    ASSERT_TRUE(server.start());
    boost::asio::io_context io;
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    // The undefined-behaviour sanitizer checks that a class's type information can be read, the
    // first time a virtual call meets that class, by writing it into a pipe; with the descriptor
    // table full it cannot, and reports the run loop's clock as an object with no valid type. The
    // run loop and its clock are met once before the table fills.
    (void)ns::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(1));
    // Descriptors run out: the console's socket is open, fillers take every free one, and the
    // server's accept of the console fails with EMFILE.
    tcp::socket first(io);
    first.open(tcp::v4());
    int highest = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::stoi(e.path().filename().string()));
    struct rlimit tight = old;
    tight.rlim_cur = rlim_t(highest + 16);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::dup(0)) >= 0;) fillers.push_back(fd);
    ASSERT_FALSE(fillers.empty());
    boost::system::error_code ec;
    first.connect({boost::asio::ip::address_v4::loopback(), server.port()}, ec);
    const auto release = [&] {
        setrlimit(RLIMIT_NOFILE, &old);
        for (int fd : fillers) ::close(fd);
        fillers.clear();
    };
    if (ec) release();
    ASSERT_FALSE(ec) << ec.message();
    // Nothing can be accepted while the table is full.
    EXPECT_FALSE(ns::RunLoop::main().runUntil([&] { return recorder->connected > 0; }, std::chrono::milliseconds(300)));
    release();
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return recorder->connected == 1; })) << "accepting resumed";
    EXPECT_TRUE(workingSession(io, server, *recorder));
    server.stop();
}

}  // namespace
