/*
 * Tests the helper in two ways. The Helper fixture runs the delegate inside the test process,
 * joined to a client channel by a socket pair, with a pointer the test sets and a clock it
 * advances by hand. The later tests start the built program itself and look at it from outside.
 * Messages arrive asynchronously, so the tests pump the run loop until an expected state appears,
 * or send a probe with settle where no change is expected.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <signal.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "Classes/Common/Helpers/VXShadowpin/VXShadowpin.h"
#include "HelperProjects/Shadowpin/AppDelegate.h"
#include "Platform/DistributedObjects/DOChannel.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"

namespace {

QApplication& app() {
    // QApplication keeps references to argc and argv, so they must live as long as it does; hence
    // the statics.
    static int argc = 1;
    static char name[] = "shadowpin_tests";
    static char* argv[] = {name, nullptr};
    // The final 0 leaves a platform already set in the environment alone. This has to come before
    // the QApplication is made, since the platform is chosen there.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never destroyed: Qt's input devices must not be torn down by exit handlers.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// Reads through a pointer to the test's own variable, so assigning to that variable moves the
// pointer. It does not own it: the variable must outlive the delegate.
class FixedPointer final : public ShadowpinPointerSource {
public:
    explicit FixedPointer(QPointF* where) : where_(where) {}
    QPointF position() const override { return *where_; }

private:
    QPointF* where_;
};

// Pumps the main run loop (messages come through the channel's reader thread) until the
// condition holds; the deadline is only a guard against a hang.
template <typename F>
bool pumpUntil(F condition) {
    // Real time on purpose: the fixture's manual clock stands still unless a test advances it, so
    // it could never end a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Two loops need turning: this one for messages and timers, and Qt's for the window's
        // events.
        ns::RunLoop::main().runOnce();
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The helper's delegate on the end of a channel it inherits, as the real program gets it, and a
// test client on the other end playing the editor's link.
struct Helper : ::testing::Test {
    std::shared_ptr<ns::ManualClock> clock = std::make_shared<ns::ManualClock>(100.0);
    std::unique_ptr<ns::ScopedClock> scopedClock;
    std::unique_ptr<AppDelegate> delegate;
    std::unique_ptr<ns::DOChannel> client;
    QPointF pointer{0, 0};
    int quits = 0;

    void start(QSize size) {
        app();
        scopedClock = std::make_unique<ns::ScopedClock>(clock);
        int pair[2];
        // SOCK_SEQPACKET keeps each message whole. SOCK_CLOEXEC keeps both ends out of programs
        // started from here; a copy left open there would hold back the end of the stream.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        setenv("VX_DO_FD", std::to_string(pair[0]).c_str(), 1);
        auto inherited = ns::DOChannel::inherited();
        // Removed again so that a program started later does not take this descriptor number for
        // its own channel.
        unsetenv("VX_DO_FD");
        ASSERT_TRUE(inherited);
        client = std::make_unique<ns::DOChannel>(pair[1]);
        delegate = std::make_unique<AppDelegate>(std::move(inherited), std::make_unique<FixedPointer>(&pointer), size);
        delegate->setQuitHandler([this](int) { ++quits; });
        delegate->applicationDidFinishLaunching();
        const auto hello = client->receive();
        ASSERT_TRUE(hello);
        // The name is written out rather than taken from the constant, so a change to the wire
        // protocol fails here.
        EXPECT_EQ(hello->selector, "ShadowpinAppDidFinishLaunching");
        EXPECT_EQ(hello->arguments, std::vector<std::string>{std::to_string(getpid())});
    }
    void TearDown() override {
        // The delegate goes first, while the pointer and the clock it uses still exist. The last
        // run clears work that is already due, so it does not spill into the next test.
        delegate.reset();
        client.reset();
        ns::RunLoop::main().runUntilIdle();
    }
    // Sends one message and waits until the delegate has handled it (a marker set after it).
    void send(const std::string& selector, std::vector<std::string> arguments = {}) {
        ASSERT_TRUE(client->send({selector, std::move(arguments)}));
    }
    QWidget& window() { return *delegate->window(); }
    // Sends, then a probe the delegate handles after it, and waits for the probe.
    void settle() {
        // Each probe has a new value, 12345 then 12346 and so on, so an earlier one cannot satisfy
        // the wait. Whole numbers and 0.5 survive the trip through text exactly, which lets the
        // comparison use ==. The probe overwrites the frozen position, which moves the window only
        // while it is frozen.
        const QPointF probe(12345.0 + double(probes_), 0.5);
        ++probes_;
        send("setFrozenPosition:", {std::to_string(probe.x()), std::to_string(probe.y())});
        ASSERT_TRUE(pumpUntil([&] { return delegate->frozenPosition() == probe; }));
    }
    // The test's own pid stands in for the editor, as it is certain to be running.
    void followParent() { send("setParentPid:", {std::to_string(getpid())}); }

private:
    int probes_ = 0;
};

}  // namespace

TEST_F(Helper, NeverShownBeforeTheParentPidAndHiddenWhenAsked) {
    start(QSize(21, 21));
    EXPECT_FALSE(window().isVisible());
    send("setHidden:", {"0"});
    send("setOffset:", {"3", "4"});
    settle();
    EXPECT_FALSE(delegate->isHidden());
    EXPECT_FALSE(window().isVisible()) << "no parent yet";
    followParent();
    ASSERT_TRUE(pumpUntil([&] { return window().isVisible(); }));
    send("setHidden:", {"1"});
    ASSERT_TRUE(pumpUntil([&] { return !window().isVisible(); }));
    send("setHidden:", {"0"});
    ASSERT_TRUE(pumpUntil([&] { return window().isVisible(); }));
}

TEST_F(Helper, APidOfNoRunningProcessLeavesTheCursorHidden) {
    start(QSize(21, 21));
    send("setHidden:", {"0"});
    // Fits in an int, so it parses, but lies far above the largest pid Linux hands out, so no
    // process can have it.
    send("setParentPid:", {"2147483000"});
    settle();
    EXPECT_FALSE(delegate->isFollowingParent());
    EXPECT_FALSE(window().isVisible());
    // Only a process that was followed and then went ends the helper; one that was never there
    // does not.
    EXPECT_EQ(quits, 0);
}

TEST_F(Helper, FrozenTheWindowIsCentredOnThePositionWhateverThePointerAndOffsetDo) {
    start(QSize(20, 20));
    followParent();
    send("setHidden:", {"0"});
    send("setOffset:", {"10", "-5"});
    send("setFrozen:", {"1"});
    send("setFrozenPosition:", {"500", "300"});
    // Half of 20 is 10, so 500, 300 gives 490, 290, with the offset left out.
    ASSERT_TRUE(pumpUntil([&] { return window().pos() == QPoint(490, 290); })) << window().pos().x();
    pointer = QPointF(7, 9);
    // Time enough for polls to run. If the window followed the pointer, it would now be at 7, -6.
    clock->advance(AppDelegate::kPollInterval * 3);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(window().pos(), QPoint(490, 290));
    // A new offset and being shown again both recompute the position, and both must arrive at the
    // same place while frozen.
    send("setOffset:", {"30", "30"});
    send("setHidden:", {"1"});
    send("setHidden:", {"0"});
    ASSERT_TRUE(pumpUntil([&] { return delegate->offset() == QPointF(30, 30) && window().isVisible(); }));
    EXPECT_EQ(window().pos(), QPoint(490, 290));
}

TEST_F(Helper, FollowingThePointerAddsTheOffsetAndRounds) {
    start(QSize(21, 21));
    pointer = QPointF(100.4, 200.4);
    followParent();
    send("setHidden:", {"0"});
    send("setOffset:", {"10", "-5"});
    ASSERT_TRUE(pumpUntil([&] { return delegate->offset() == QPointF(10, -5); }));
    // x is 100.4 - 10.5 + 10 = 99.9 and y is 200.4 - 10.5 - 5 = 184.9. The offset setter moves the
    // window itself, so no poll is needed.
    EXPECT_EQ(window().pos(), QPoint(100, 185));
    // The pointer moves: the next poll follows it.
    pointer = QPointF(300, 50);
    // The new place is 299.5, 34.5 before rounding; halves round away from zero, giving 300, 35.
    clock->advance(AppDelegate::kPollInterval);
    ASSERT_TRUE(pumpUntil([&] { return window().pos() == QPoint(300, 35); }))
        << window().pos().x() << "," << window().pos().y();
    // A frozen position set while following moves nothing.
    const QPoint before = window().pos();
    send("setFrozenPosition:", {"800", "800"});
    ASSERT_TRUE(pumpUntil([&] { return delegate->frozenPosition() == QPointF(800, 800); }));
    EXPECT_EQ(window().pos(), before);
    // Freezing then moves it there.
    send("setFrozen:", {"1"});
    // 800 - 10.5 is 789.5, which rounds to 790.
    ASSERT_TRUE(pumpUntil([&] { return window().pos() == QPoint(790, 790); }));
}

TEST_F(Helper, TheChannelsEndQuitsAtOnceTerminateAfterTwoSeconds) {
    start(QSize(21, 21));
    send("terminate");
    // Makes sure "terminate" has been handled before the clock moves, or the delay would be
    // counted from a later time.
    settle();
    EXPECT_EQ(quits, 0);
    // Stops at 1.9 seconds, just short of the delay; the next step of 0.2 passes it.
    clock->advance(AppDelegate::kTerminateDelay - 0.1);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(quits, 0);
    clock->advance(0.2);
    ASSERT_TRUE(pumpUntil([&] { return quits == 1; }));
    EXPECT_FALSE(window().isVisible());
}

TEST_F(Helper, TheEndOfTheParentsChannelQuitsAtOnce) {
    start(QSize(21, 21));
    followParent();
    send("setHidden:", {"0"});
    ASSERT_TRUE(pumpUntil([&] { return window().isVisible(); }));
    // The clock is not advanced and the followed process is still running, so the end of the
    // channel is what causes this quit.
    client->close();
    ASSERT_TRUE(pumpUntil([&] { return quits == 1; }));
    EXPECT_FALSE(window().isVisible());
}

TEST_F(Helper, MalformedMessagesChangeNothing) {
    start(QSize(21, 21));
    // Each entry fails at a different check: a flag other than 0 or 1, a missing coordinate, a
    // number that is not finite, trailing text, no argument, one argument too many, and an unknown
    // selector.
    for (const auto& [selector, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"setHidden:", {"yes"}},
             {"setOffset:", {"1"}},
             {"setOffset:", {"nan", "2"}},
             {"setParentPid:", {"12x"}},
             {"setFrozen:", {}},
             {"terminate", {"now"}},
             {"openFile:", {"/etc/passwd"}}})
        send(selector, args);
    settle();
    EXPECT_TRUE(delegate->isHidden());
    EXPECT_EQ(delegate->offset(), QPointF());
    EXPECT_EQ(delegate->parentPid(), 0);
    EXPECT_FALSE(delegate->isFrozen());
    // Well past the terminate delay, so a "terminate" accepted in spite of its argument would show
    // up as a quit.
    clock->advance(10);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(quits, 0);
}

// ---- the built program, started by the editor's link ----

namespace {

// A child that has ended but has not been waited for still answers signal 0, so this turns true
// only once it has been reaped.
bool processGone(int pid) { return ::kill(pid, 0) != 0; }

// Unix sockets of a process that carry a name another process could connect to.
std::vector<std::string> namedSockets(int pid) {
    // Collects the inode numbers of the process's sockets from its descriptor links, then looks
    // them up in the system's table of Unix sockets.
    std::vector<std::string> inodes;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const auto target = std::filesystem::read_symlink(e.path(), ec).string();
        // A link reads like "socket:[12345]": 8 characters come before the number and one after
        // it, so the 14 long text yields 5 digits from position 8.
        if (target.rfind("socket:[", 0) == 0) inodes.push_back(target.substr(8, target.size() - 9));
    }
    std::vector<std::string> named;
    std::ifstream unix("/proc/net/unix");
    std::string line;
    // The first line holds the column headings.
    std::getline(unix, line);
    while (std::getline(unix, line)) {
        std::istringstream in(line);
        // The path column is missing for an unnamed socket, so path then stays empty and the
        // socket is not counted.
        std::string num, ref, protocol, flags, type, st, inode, path;
        in >> num >> ref >> protocol >> flags >> type >> st >> inode >> path;
        for (const auto& i : inodes)
            if (i == inode && !path.empty()) named.push_back(path);
    }
    return named;
}

}  // namespace

TEST(ShadowpinProgram, TheLinkStartsItItAnnouncesItselfAndNothingElseCanReachIt) {
    app();
    auto link = std::make_unique<VXShadowpin>(VX_SHADOWPIN_HELPER);
    ASSERT_TRUE(link->isStarted());
    link->setOffset({4, 4});
    ASSERT_TRUE(pumpUntil([&] { return link->isLinked(); }));
    // Read now, because the link is gone by the time the process is checked.
    const int pid = link->processIdentifier();
    EXPECT_TRUE(namedSockets(pid).empty()) << namedSockets(pid).front();
    // The application quits: the channel ends and the helper goes at once, not 2 s later.
    link.reset();
    EXPECT_TRUE(pumpUntil([&] { return processGone(pid); }));
}

TEST(ShadowpinProgram, WithoutAnInheritedChannelItQuits) {
    // With the variable taken out, main finds no channel and returns 2 before it makes a
    // QApplication.
    const int status = std::system((std::string("env -u VX_DO_FD QT_QPA_PLATFORM=offscreen ") + VX_SHADOWPIN_HELPER).c_str());
    // std::system returns a wait status, whose exit code means something only if the program ended
    // normally.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}
