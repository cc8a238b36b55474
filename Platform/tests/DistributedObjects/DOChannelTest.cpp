/*
 * Tests the packet form of messages and the child processes that exchange them over a channel. The
 * child is this same test program started again, steered by the variables passed to launch. A
 * handler collects what arrives while the test pumps, and the files the child writes show what it
 * received or inherited.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

#include "RecordingPeer.h"

namespace {

// Each call makes a new folder, so equal names do not collide. mkdtemp fills in the pattern in
// place, which is why it is a writable string; if it fails, /tmp is used.
std::filesystem::path tempFile(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vx-do-XXXXXX").string();
    const char* dir = mkdtemp(pattern.data());
    return std::filesystem::path(dir ? dir : "/tmp") / name;
}

using dotest::pumpUntil;
using dotest::readAll;

}  // namespace

TEST(DOMessage, EncodesOnePacketAndRefusesWhatWouldBreakIt) {
    const ns::DOMessage m{"setOffset:", {"1.5", "-2"}};
    ASSERT_TRUE(m.encoded());
    EXPECT_EQ(ns::DOMessage::decode(*m.encoded()), m);
    // A tab ends the selector in a packet, so one inside it would be decoded as the start of an
    // argument.
    EXPECT_FALSE((ns::DOMessage{"set\tHidden:", {}}.encoded()));
    EXPECT_FALSE((ns::DOMessage{"setHidden:", {"1\n2"}}.encoded()));
    // An empty selector is what a handler receives at the end of the stream, so no message may
    // carry one.
    EXPECT_FALSE((ns::DOMessage{"", {}}.encoded()));
    EXPECT_FALSE((ns::DOMessage{"x", {std::string(5000, 'a')}}.encoded()));
    EXPECT_FALSE(ns::DOMessage::decode(""));
    EXPECT_FALSE(ns::DOMessage::decode("\targ"));
    EXPECT_EQ(ns::DOMessage::decode("terminate")->arguments.size(), 0u);
}

TEST(DOTask, TheChildAnnouncesItselfAndRecordsWhatItIsSent) {
    const auto record = tempFile("record.txt");
    auto task = ns::DOTask::launch(dotest::selfExecutable(), {"VX_DO_RECORDING_PEER=" + record.string()});
    ASSERT_TRUE(task);
    EXPECT_TRUE(task->isRunning());
    std::vector<ns::DOMessage> got;
    task->channel().setHandler([&](const ns::DOMessage& m) { got.push_back(m); });
    ASSERT_TRUE(pumpUntil([&] { return !got.empty(); }));
    // The announcement carries the child's own process id, which must match the one the task
    // reports.
    EXPECT_EQ(got[0], (ns::DOMessage{"ShadowpinAppDidFinishLaunching", {std::to_string(task->processIdentifier())}}));
    EXPECT_TRUE(task->channel().send({"setHidden:", {"1"}}));
    EXPECT_TRUE(task->channel().send({"terminate", {}}));
    ASSERT_TRUE(pumpUntil([&] { return readAll(record) == "setHidden: 1\nterminate\n"; })) << readAll(record);
    // The peer has quit: the end of the stream arrives once, then sends fail quietly.
    ASSERT_TRUE(pumpUntil([&] { return got.size() == 2; }));
    EXPECT_TRUE(got[1].selector.empty());
    EXPECT_FALSE(task->channel().send({"setHidden:", {"0"}}));
}

TEST(DOTask, APeerThatStopsReadingCostsTheSenderOnlyTheTimeOut) {
    auto task = ns::DOTask::launch(dotest::selfExecutable(),
                                   {"VX_DO_RECORDING_PEER=/dev/null", "VX_DO_PEER_STALL=" + std::to_string(getpid())});
    ASSERT_TRUE(task);
    // Fill the peer's queue: sends then give up after the time-out instead of blocking.
    int dropped = 0;
    // Two refusals end the loop, so it costs about two time-outs; the 200000 only bounds it if the
    // queue never fills.
    for (int i = 0; i < 200000 && dropped < 2; ++i)
        if (!task->channel().send({"setOffset:", {std::to_string(i), "0"}})) ++dropped;
    EXPECT_EQ(dropped, 2);
    EXPECT_TRUE(task->isRunning());
}

TEST(DOTask, TheChildInheritsOnlyItsChannel) {
    // Descriptors the application opened without close-on-exec, the console's listening socket
    // among them, at numbers the child would never take for itself.
    const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    // dup2 leaves close-on-exec off on the copy, so these descriptors would pass to the child
    // unless launch deals with them.
    ASSERT_EQ(::dup2(listening, 900), 900);
    ::close(listening);
    ASSERT_EQ(::dup2(1, 901), 901);
    const auto list = tempFile("fds.txt"), record = tempFile("record.txt");
    auto task = ns::DOTask::launch(dotest::selfExecutable(),
                                   {"VX_DO_RECORDING_PEER=" + record.string(), "VX_DO_PEER_FDS=" + list.string()});
    ::close(900);
    ::close(901);
    ASSERT_TRUE(task);
    std::vector<ns::DOMessage> got;
    task->channel().setHandler([&](const ns::DOMessage& m) { got.push_back(m); });
    ASSERT_TRUE(pumpUntil([&] { return !got.empty(); })) << "the child announced itself";
    std::set<int> fds;
    {
        // Read only after the announcement, by which time the child must have written its list.
        std::ifstream in(list);
        for (int fd; in >> fd;) fds.insert(fd);
    }
    // 0 to 2, the channel (3) and the listing's own descriptor.
    EXPECT_EQ(fds.count(900) + fds.count(901), 0u);
    // Three standard streams, the channel and the listing's descriptor make five at most.
    EXPECT_LE(fds.size(), 5u);
    EXPECT_EQ(fds.count(3), 1u);
    EXPECT_TRUE(task->channel().send({"terminate", {}}));
    ASSERT_TRUE(pumpUntil([&] { return readAll(record) == "terminate\n"; }));
}

TEST(DOTask, NothingStartsWithoutAnExecutable) {
    EXPECT_FALSE(ns::DOTask::launch("/nonexistent/Shadowpin"));
    EXPECT_FALSE(ns::DOTask::launch(""));
    EXPECT_FALSE(ns::DOChannel::inherited());  // this test program was not started as a child
}
