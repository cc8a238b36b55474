/*
 * Checks the bridge between a hardware console and the application, in both directions. Incoming
 * text is cut into JSON messages, each is looked up in a command table by type and name, and the
 * resulting command calls a reaction that the delegate supplies; outgoing messages tell the
 * console the current mode. Most of the checks use a recording server and a recording reaction, so
 * no socket is involved, and one test runs the same path over a real loopback connection. The
 * command table, mode table and configuration are shared static state, so a test has to set those
 * it relies on before use. Delayed work runs on the main loop, which the tests drain by hand,
 * often with a manual clock.
 */
#include <utility>  // before Asio, whose coroutine header needs it under C++20
#include <boost/asio.hpp>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "Classes/Common/VXUIReactionProtocol.h"
#include "HelperProjects/VXKeyboardPlugin/VXKeyboardConfiguration.h"
#include "HelperProjects/VXKeyboardPlugin/VXKeyboardPluginController.h"
#include "Classes/Service/Helpers/VXKeyboardPlugin/VXKeyboardPluginLink.h"
#include "Classes/Service/Services/VXModes.h"
#include "HelperProjects/VXKeyboardPlugin/VXPluginCommand.h"
#include "Classes/Service/Services/VXUIConst.h"
#include "HelperProjects/VXKeyboardPlugin/VXPluginModeModel.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/tests/support/ScopedUserFolders.h"
#include "support/FakeKeyDocument.h"

namespace fs = std::filesystem;

namespace {

// One recorded call of either kind. An "id" call fills identifier and object; a "step" call puts
// the effect in identifier and fills parameter and delta.
struct Call {
    std::string kind;  // "id" or "step"
    std::string identifier, parameter;
    ns::Value object;
    double delta = 0;
};

struct RecordingReaction : VXUIReactionProtocol {
    std::vector<Call> calls;
    bool reactionMark(int64_t) override { return false; }
    bool reactionIdentifier(const std::optional<std::string>& identifier, const ns::Value& object) override {
        calls.push_back({"id", identifier.value_or("<none>"), {}, object, 0});
        return true;
    }
    bool reactionEffectIdentifier(const std::string& effect, const std::string& parameter, double delta) override {
        calls.push_back({"step", effect, parameter, {}, delta});
        return true;
    }
};

// Can say "nothing" in two ways that the bridge must tell apart: an empty optional means the
// question is not answered at all, while a null reaction inside the optional means there is no
// document.
struct Delegate : VXKeyboardPluginControllerDelegate {
    std::shared_ptr<RecordingReaction> reaction = std::make_shared<RecordingReaction>();
    bool hasDocument = true;
    bool answersReaction = true;
    uint64_t mode = VXModeBrush;
    int reactionAsks = 0;
    std::optional<std::shared_ptr<VXUIReactionProtocol>> currentReactionForPluginController(
        VXKeyboardPluginController&) override {
        // Returns before counting, so reactionAsks covers only the questions that were answered.
        if (!answersReaction) return std::nullopt;
        ++reactionAsks;
        return hasDocument ? std::shared_ptr<VXUIReactionProtocol>(reaction) : nullptr;
    }
    std::optional<uint64_t> currentModeForPluginController(VXKeyboardPluginController&) override {
        // Without a document the mode is 0, which is the unknown mode.
        return hasDocument ? mode : 0;
    }
};

// Replaces the network end: start only sets a flag, so port 1 is not opened, and sent data is kept
// as text. The recorded text has no terminator, although the same message carries one over a real
// socket, so the terminator is added below sendData.
struct RecordingServer : VXTCPServer {
    RecordingServer() : VXTCPServer("t", "n", "d", 1) {}
    bool start() override { return started = true; }
    void sendData(const ns::Data& data) override { sent.emplace_back(data.begin(), data.end()); }
    bool started = false;
    std::vector<std::string> sent;
};

// The outer key matches a message's "type" and the inner key its "name". The entries cover the
// different ways to get a parameter: a fixed value, a typed value sent by the console, a fallback
// for a missing or unsupported one, and a factor multiplied by the step.
ns::Dictionary commandTable() {
    return {
        {"command",
         ns::Dictionary{
             {"undo", ns::Dictionary{{"reactionID", "VXUIIdUndo"}, {"param", "fixed"}}},
             {"ratio", ns::Dictionary{{"reactionID", "VXUIIdCropAspectRatio"}, {"parameterType", "NSSize"}, {"param", "p"}}},
             {"level", ns::Dictionary{{"reactionID", "VXUIIdHistorySelectLevel"}, {"parameterType", "NSInteger"}}},
             {"odd", ns::Dictionary{{"reactionID", "VXUIIdZoomIn"}, {"parameterType", "NSPoint"}, {"param", 7}}},
         }},
        {"brush", ns::Dictionary{{"size", ns::Dictionary{{"reactionID", "VXUIIdChangeBrushSize"}, {"param", 0.5}}}}},
        {"adjust",
         ns::Dictionary{
             {"exposure", ns::Dictionary{{"effectID", "E"}, {"parameterID", "P"}, {"paramCorrectionValue", 0.1}}},
             {"plain", ns::Dictionary{{"effectID", "E"}, {"parameterID", "Q"}}},
         }},
    };
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tables are static and other tests replace them, so they are set again before each
        // test.
        VXPluginCommand::setCommandTable(commandTable());
        // The unknown mode is given a name on purpose, so that a test can show it is held back
        // even when the table has an entry.
        VXPluginModeModel::setModeTable(ns::Dictionary{{"VXModeBrush", "B"}, {"VXModeUnknown", "U"}});
        server = std::make_shared<RecordingServer>();
        bridge = VXKeyboardPluginController::createWithServer(server);
        bridge->setDelegate(delegate);
    }
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<RecordingServer> server;
    std::shared_ptr<VXKeyboardPluginController> bridge;

    // Hands text straight to the server callback, as if it had arrived from a connection; the last
    // argument is null because there is none.
    void receive(const std::string& text) { bridge->serverDidReceiveString(*server, text, nullptr); }
    std::vector<Call>& calls() { return delegate->reaction->calls; }
};

}  // namespace

TEST_F(ConsoleTest, MessagesAreCutAtTheTerminatorAndRunInOrder) {
    EXPECT_TRUE(server->started);
    const std::string t = VXTCPDefaultMessageTerminator;
    // The text both starts and ends with a terminator, yet only two messages run: the empty ends
    // are not counted.
    receive(t + R"({"type":"command","name":"undo"})" + t + R"({"type":"brush","name":"size","deltaValue":3})" + t);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].identifier, "VXUIIdUndo");
    EXPECT_EQ(calls()[0].object, ns::Value("fixed"));
    EXPECT_EQ(calls()[1].identifier, "VXUIIdChangeBrushSize");
    EXPECT_EQ(calls()[1].object, ns::Value(1.5));  // 0.5 × 3 in single precision
    // Once to see whether the delegate answers, then once per message.
    EXPECT_EQ(delegate->reactionAsks, 3);

    calls().clear();
    receive(t + t + t);
    EXPECT_TRUE(calls().empty());
    // Two bare terminators give one empty message, not three empty pieces, and the check above
    // shows that it performs nothing.
    EXPECT_EQ(VXKeyboardPluginController::messagesInText(t + t), std::vector<std::string>{""});

    testing::internal::CaptureStderr();
    // The broken message in the middle is logged and must not stop the one after it. The last
    // message has no terminator and still runs.
    receive(R"({"type":"command","name":"undo"})" + t + "not json" + t + R"({"type":"adjust","name":"plain","deltaValue":2})");
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[1].kind, "step");
    EXPECT_EQ(calls()[1].parameter, "Q");
    EXPECT_DOUBLE_EQ(calls()[1].delta, 2.0);  // no factor: the step itself

    // A delegate that does not answer the question gets nothing performed; no document means
    // commands without a reaction, which do nothing.
    calls().clear();
    delegate->answersReaction = false;
    receive(R"({"type":"command","name":"undo"})");
    delegate->answersReaction = true;
    delegate->hasDocument = false;
    receive(R"({"type":"command","name":"undo"})");
    EXPECT_TRUE(calls().empty());
}

TEST_F(ConsoleTest, TypedParametersAndSteps) {
    // Builds and runs one command and returns its only call by value, since the next run clears
    // the list. Any other number of calls gives an empty Call, so the caller's comparison fails.
    // The check inside is an EXPECT because GoogleTest's ASSERT macros need a function that
    // returns void.
    auto run = [&](const std::string& json) {
        calls().clear();
        auto command = VXPluginCommand::commandFromJSON(json, delegate->reaction);
        EXPECT_TRUE(command) << json;
        if (command) command->executeCommand();
        return calls().size() == 1 ? calls()[0] : Call{};
    };
    const Call size = run(R"({"type":"command","name":"ratio","commandParameters":"{640, 480}"})");
    ASSERT_TRUE(size.object.objectAs<ns::Size>());
    EXPECT_EQ(*size.object.objectAs<ns::Size>(), (ns::Size{640, 480}));
    // With no parameter in the message, the table's own "param" is used.
    EXPECT_EQ(run(R"({"type":"command","name":"ratio"})").object, ns::Value("p"));
    // Reading stops at the first character that is not a digit, so "12abc" gives 12.
    EXPECT_EQ(run(R"({"type":"command","name":"level","commandParameters":"12abc"})").object, ns::Value(12));
    // A number too large for 32 bits is held at the maximum: 99999999999 becomes 2147483647 and
    // does not wrap round.
    EXPECT_EQ(run(R"({"type":"command","name":"level","commandParameters":"99999999999"})").object,
              ns::Value(int64_t(INT32_MAX)));
    // The parameter type of this entry is not one that gets converted, so the text sent is ignored
    // and the table's 7 is passed on.
    EXPECT_EQ(run(R"({"type":"command","name":"odd","commandParameters":"{1, 2}"})").object, ns::Value(7));
    EXPECT_EQ(run(R"({"type":"command","name":"missing"})").identifier, "<none>");

    const Call step = run(R"({"type":"adjust","name":"exposure","deltaValue":-2,"identifier":"dial1"})");
    EXPECT_EQ(step.identifier, "E");
    EXPECT_EQ(step.parameter, "P");
    EXPECT_NEAR(step.delta, -0.2, 1e-6);
    // The float 0.1 is about 0.1000000015, so the exact product is about -0.200000003. The
    // comparison is exact in order to catch a factor read as a double.
    EXPECT_EQ(step.delta, -2.0 * double(0.1f));  // the factor read in single precision, then widened
    EXPECT_EQ(run(R"({"type":"adjust","name":"exposure"})").delta, 0.0);

    // Valid JSON is not enough: a message has to be a dictionary, so an array gives no command,
    // and neither does missing text.
    EXPECT_FALSE(VXPluginCommand::commandFromJSON("[1,2]", delegate->reaction));
    EXPECT_FALSE(VXPluginCommand::commandFromJSON(std::nullopt, delegate->reaction));
    auto command = VXPluginCommand::commandFromJSON(R"({"type":"brush","name":"size","deltaValue":3})", nullptr);
    ASSERT_TRUE(command);
    command->executeCommand();  // no reaction: nothing to do, nothing breaks
    command->setName(std::nullopt);
    command->setIdentifier("x");
    // Keys come out in alphabetical order, and a name that has been cleared is left out rather
    // than written as null.
    EXPECT_EQ(command->json(), R"({"deltaValue":3,"identifier":"x","name":"size","type":"brush"})");
}

TEST_F(ConsoleTest, ModeMessages) {
    // Of these four calls only the first sends anything: a mode needs a name in the table and must
    // not be the unknown one.
    bridge->updateMode(VXModeBrush);
    bridge->updateMode(VXModeUnknown);  // the unknown mode is never sent, even with a table entry
    bridge->updateMode(VXModeHand);     // no console name
    bridge->updateMode(12345);          // no mode at all
    EXPECT_EQ(server->sent, std::vector<std::string>{R"({"mode":"B"})"});

    ns::ScopedClock clock(std::make_shared<ns::ManualClock>(100.0));
    // ns::clock() gives const access only, so the cast is needed to move time forward. It is
    // allowed because the clock was not created const.
    auto* manual = const_cast<ns::ManualClock*>(dynamic_cast<const ns::ManualClock*>(&ns::clock()));
    server->sent.clear();
    // Two connections are made, the first without a document. It must add no message, although a
    // document is there again by the time the delay ends, so exactly one message is expected
    // below.
    delegate->hasDocument = false;
    bridge->serverDidConnect(*server, nullptr);
    delegate->hasDocument = true;
    bridge->serverDidConnect(*server, nullptr);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(server->sent.empty());  // not before 0.1 s
    // Moving the clock sends nothing by itself; the loop has to run again to carry out work that
    // has become due.
    manual->advance(0.1);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(server->sent, std::vector<std::string>{R"({"mode":"B"})"});

    testing::internal::CaptureStderr();
    bridge->serverDidFailWithError(*server, ns::Error{"d", 1, "boom"});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the console server failed: boom"), std::string::npos);
}

// The application delegate's side: the current document's reaction and mode, and the mode sent
// as a transition of a document runs.
TEST_F(ConsoleTest, LinkAnswersForTheCurrentDocument) {
    std::shared_ptr<FakeDocument> document;
    // The callback captures the variable by reference, so the link sees whichever document is
    // current when it is asked. Linking also replaces the delegate that SetUp installed.
    auto link = VXKeyboardPluginLink::link(bridge, [&]() -> std::shared_ptr<VXMainModelProtocol> { return document; });
    EXPECT_EQ(bridge->delegate(), link);
    // The optional is filled and holds null: the link does answer, and its answer is that there is
    // no document.
    EXPECT_EQ(link->currentReactionForPluginController(*bridge), std::shared_ptr<VXUIReactionProtocol>());
    EXPECT_EQ(link->currentModeForPluginController(*bridge), 0u);
    document = std::make_shared<FakeDocument>();
    EXPECT_EQ(*link->currentReactionForPluginController(*bridge), document->reaction());
    // No call to updateMode is made here; running the transition is enough for the mode to reach
    // the console.
    document->appState()->transitStartWithRelease(VXModeBrush);
    ns::RunLoop::main().runUntilIdle();
    // The brush mode has the value 1.
    EXPECT_EQ(document->appState()->currentMode(), 1u);
    ASSERT_FALSE(server->sent.empty());
    EXPECT_EQ(server->sent.back(), R"({"mode":"B"})");
    // Without a bridge there is nothing to link, so no object is made.
    EXPECT_FALSE(VXKeyboardPluginLink::link(nullptr, nullptr));
}

TEST(ConsoleConfiguration, PortDecidesWhetherThereIsABridge) {
    const ns::Dictionary base{{"kServiceType", "_x._tcp."}, {"kServiceName", "n"}, {"kServiceDomain", "local."}};
    struct Case {
        // Empty means that the port key is left out of the configuration altogether.
        std::optional<ns::Value> port;
        bool enabled;
    } cases[] = {{std::nullopt, false}, {ns::Value(0), false}, {ns::Value(70000), false}, {ns::Value(4242), true}};
    for (const auto& c : cases) {
        ns::Dictionary d = base;
        if (c.port) d["kServicePort"] = *c.port;
        VXKeyboardConfiguration::setConfiguration(d);
        EXPECT_EQ(VXKeyboardConfiguration::isPluginEnable(), c.enabled);
    }
    VXKeyboardConfiguration::setConfiguration(std::nullopt);
    EXPECT_FALSE(VXKeyboardConfiguration::isPluginEnable());
    // Port 0 switches the bridge off, so each way of getting one must return null, and callers
    // have to expect that.
    VXKeyboardConfiguration::setConfiguration(ns::Dictionary{{"kServicePort", 0}});
    EXPECT_FALSE(VXKeyboardPluginController::sharedKeyboardPluginController());
    EXPECT_FALSE(VXKeyboardPluginController::create());
    EXPECT_FALSE(VXKeyboardPluginLink::linkSharedBridge(nullptr));
}

// The shipped tables: every mode but the unknown one has a console name, and the settings
// switch the bridge on.
TEST(ConsoleConfiguration, ShippedTables) {
    const std::string res = std::string(VX_SOURCE_DIR) + "/Resources/";
    auto modes = ns::PropertyListSerialization::propertyListWithContentsOfFile(res + "KeyboardPluginModes.plist");
    ASSERT_TRUE(modes && modes->asDictionary());
    VXPluginModeModel::setModeTable(*modes->asDictionary());
    // Mode 0 is the unknown mode and must have no name; a failure prints the name of the mode
    // concerned.
    for (const auto& [mode, name] : VXUIConst::modeDict())
        EXPECT_EQ(bool(VXPluginModeModel::pluginModeFromModeType(mode)), mode != 0) << name;
    auto config = ns::PropertyListSerialization::propertyListWithContentsOfFile(res + "TCPKeyboardPluginConfiguration.plist");
    ASSERT_TRUE(config && config->asDictionary());
    VXKeyboardConfiguration::setConfiguration(*config->asDictionary());
    EXPECT_TRUE(VXKeyboardConfiguration::isPluginEnable());
    EXPECT_TRUE(VXKeyboardConfiguration::loupedeckLayoutAppName());
    auto commands = ns::PropertyListSerialization::propertyListWithContentsOfFile(res + "KeyboardPluginCommands.plist");
    ASSERT_TRUE(commands && commands->asDictionary());
    EXPECT_TRUE(ns::find(*commands->asDictionary(), "command"));
}

// One real link over the loopback: a console connects, hears the mode, and a message split
// across two writes arrives whole.
TEST(ConsoleSocket, LoopbackRoundTrip) {
    VXPluginCommand::setCommandTable(commandTable());
    VXPluginModeModel::setModeTable(ns::Dictionary{{"VXModeBrush", "B"}});
    auto delegate = std::make_shared<Delegate>();
    // Port 0 asks the system for any free port, which avoids clashes with other programs;
    // server->port() then tells the real one.
    auto server = std::make_shared<VXTCPServer>("_x._tcp.", "n", "local.", 0);
    auto bridge = VXKeyboardPluginController::createWithServer(server);
    bridge->setDelegate(delegate);
    ASSERT_TRUE(server->isRunning());
    ASSERT_NE(server->port(), 0);

    boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    // The connection can complete before the main loop has run, because the system queues it for a
    // listening socket.
    socket.connect({boost::asio::ip::address_v4::loopback(), server->port()});
    const std::string t = VXTCPDefaultMessageTerminator;
    // This half has no terminator and is not valid JSON, so the server has to keep it until the
    // rest arrives.
    boost::asio::write(socket, boost::asio::buffer(std::string(R"({"type":"command",)")));
    boost::asio::write(socket, boost::asio::buffer(std::string(R"("name":"undo"})") + t));
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] { return !delegate->reaction->calls.empty(); }));
    EXPECT_EQ(delegate->reaction->calls[0].identifier, "VXUIIdUndo");

    // The mode message goes out 0.1 s after the connection; the main loop runs on real time here.
    std::string received;
    ASSERT_TRUE(ns::RunLoop::main().runUntil([&] {
        // Reading only when bytes are waiting matters: read_some would otherwise block this
        // thread, which also has to run the main loop that sends the message.
        boost::asio::socket_base::bytes_readable readable(true);
        socket.io_control(readable);
        if (readable.get() > 0) {
            std::array<char, 256> buffer{};
            // Only the bytes really read are added. TCP may deliver the message in pieces, so the
            // loop goes on until the terminator has been seen.
            received.append(buffer.data(), socket.read_some(boost::asio::buffer(buffer)));
        }
        return received.find(t) != std::string::npos;
    }));
    EXPECT_EQ(received, R"({"mode":"B"})" + t);

    // A second server on the taken port fails and says so; the bridge only logs it.
    auto taken = std::make_shared<VXTCPServer>("_x._tcp.", "n", "local.", server->port());
    auto second = VXKeyboardPluginController::createWithServer(taken);
    // Capturing starts after the bridge has been created and still catches the error, so the
    // failure is reported from the main loop and not during creation.
    testing::internal::CaptureStderr();
    ns::RunLoop::main().runUntilIdle();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the console server failed"), std::string::npos);
    EXPECT_FALSE(taken->isRunning());
    socket.close();
    server->stop();
    EXPECT_FALSE(server->isRunning());
}

TEST(ConsoleSetUp, InstallReplacesPluginsAndRestarts) {
    // Stands in for the desktop and writes look-ups, quits and launches into one list, so that
    // their order can be checked. Asking which applications are running leaves no entry.
    struct Desktop : ns::Workspace::Backend {
        bool installed = true;
        std::vector<ns::RunningApplicationInfo> running;
        std::vector<std::string> events;
        std::optional<std::string> urlForApplicationWithBundleIdentifier(const std::string& id) override {
            events.push_back("lookup:" + id);
            return installed ? std::optional<std::string>("/opt/console") : std::nullopt;
        }
        std::vector<ns::RunningApplicationInfo> runningApplicationsWithBundleIdentifier(const std::string&) override {
            return running;
        }
        bool terminate(const ns::RunningApplicationInfo& a) override {
            events.push_back("quit:" + std::to_string(a.processIdentifier));
            return true;
        }
        bool launchApplication(const std::string& name) override {
            events.push_back("launch:" + name);
            return true;
        }
        bool openURL(const std::string&) override { return false; }
    };
    vxtest::ScopedUserFolders folders;
    const char* oldHome = std::getenv("HOME");
    // Copied into a string because the pointer from getenv may become invalid once setenv changes
    // the variable.
    const std::string savedHome = oldHome ? oldHome : "";
    // The console's folders are found through HOME, so pointing it at a temporary folder keeps the
    // user's own plug-ins and layouts untouched.
    setenv("HOME", (folders.root() / "home").c_str(), 1);
    auto desktop = std::make_shared<Desktop>();
    auto previous = ns::Workspace::setBackend(desktop);
    ns::ScopedClock clock(std::make_shared<ns::ManualClock>(10.0));
    auto* manual = const_cast<ns::ManualClock*>(dynamic_cast<const ns::ManualClock*>(&ns::clock()));
    auto write = [](const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the next step.
        std::ofstream(p) << text;
    };
    // A file that cannot be opened reads as an empty string.
    auto read = [](const fs::path& p) {
        std::ifstream f(p);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };

    const fs::path plugins = VXKeyboardPluginController::loupedeckPluginsDirectoryPath();
    EXPECT_EQ(plugins, folders.root() / "home/.local/share/Loupedeck/Plugins");
    const fs::path layouts = plugins.parent_path() / "Layouts";
    // The files cover each case: a plug-in that replaces an older copy, a text file that must not
    // be copied, a layout file and a layout folder whose names contain the configured fragment,
    // and a layout that must stay.
    write(folders.resources() / "CorvaneConsole.dll", "new");
    write(folders.resources() / "readme.txt", "not a plug-in");
    write(plugins / "CorvaneConsole.dll", "old");
    write(layouts / "CorvaneHDR-main.lp", "x");
    fs::create_directories(layouts / "CorvaneHDR folder");
    write(layouts / "Other.lp", "y");
    VXKeyboardConfiguration::setConfiguration(ns::Dictionary{{"kLoupedeckLayoutAppName", "CorvaneHDR"}});

    auto bridge = VXKeyboardPluginController::createWithServer(std::make_shared<RecordingServer>());
    desktop->running = {{4242, VXKeyboardPluginController::kLoupedeckBundleIdentifier}};
    bridge->installLoupedeckPlugin();
    EXPECT_EQ(read(plugins / "CorvaneConsole.dll"), "new");
    EXPECT_FALSE(fs::exists(plugins / "readme.txt"));
    EXPECT_FALSE(fs::exists(layouts / "CorvaneHDR-main.lp"));
    EXPECT_FALSE(fs::exists(layouts / "CorvaneHDR folder"));
    EXPECT_TRUE(fs::exists(layouts / "Other.lp"));
    // Copying, removing layouts and quitting all happen during the call itself; only the launch is
    // left for later.
    EXPECT_EQ(desktop->events, (std::vector<std::string>{"lookup:Loupedeck.Loupedeck2Mac", "quit:4242"}));
    // Just short of the one second delay nothing may start. The remaining 0.01 completes it.
    manual->advance(0.99);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(desktop->events.size(), 2u);
    manual->advance(0.01);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(desktop->events.back(), "launch:Loupedeck");

    // Not running: no quit, still launched after 1 s. No fragment configured: no layout goes.
    desktop->events.clear();
    desktop->running.clear();
    VXKeyboardConfiguration::setConfiguration(ns::Dictionary{});
    write(layouts / "CorvaneHDR-2.lp", "x");
    // Called directly, the restart does not look the application up, so the launch is the only
    // event.
    bridge->restartLoupedeckWithResetLayouts();
    manual->advance(1.0);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_EQ(desktop->events, std::vector<std::string>{"launch:Loupedeck"});
    EXPECT_TRUE(fs::exists(layouts / "CorvaneHDR-2.lp"));

    // Console software not installed: nothing is copied, nothing restarted.
    desktop->events.clear();
    desktop->installed = false;
    // The copy from the first install is removed, so that a new one would be noticed.
    fs::remove(plugins / "CorvaneConsole.dll");
    bridge->installLoupedeckPlugin();
    // Two seconds is well past the launch delay, so a missing launch means that none was planned,
    // not that it is still to come.
    manual->advance(2.0);
    ns::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(fs::exists(plugins / "CorvaneConsole.dll"));
    EXPECT_EQ(desktop->events, std::vector<std::string>{"lookup:Loupedeck.Loupedeck2Mac"});

    // The backend and HOME belong to the whole process, so both are put back for the tests that
    // follow.
    ns::Workspace::setBackend(previous);
    setenv("HOME", savedHome.c_str(), 1);
}
