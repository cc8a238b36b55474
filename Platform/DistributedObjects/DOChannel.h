#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns {

// One message: a selector ("setHidden:") and its arguments as text.
struct DOMessage {
    std::string selector;
    std::vector<std::string> arguments;
    bool operator==(const DOMessage&) const = default;

    // One packet: the selector and the arguments separated by tabs. Empty when a part holds a
    // tab or a newline, or the whole is longer than maxPacket.
    std::optional<std::string> encoded() const;
    // Nothing for an empty or oversized packet.
    static std::optional<DOMessage> decode(const std::string& packet);
    static constexpr std::size_t maxPacket = 4096;
};

// A connected local packet socket between two of our processes. Sends never block for longer
// than the time-out: a peer that stops reading loses messages, not the sender's thread.
// Received messages are read on a thread of the channel and handed to the handler on the main
// run loop, in order.
class DOChannel {
public:
    using Handler = std::function<void(const DOMessage&)>;

    // Takes ownership of a connected packet socket.
    explicit DOChannel(int fd, std::chrono::milliseconds sendTimeout = std::chrono::milliseconds(100));
    ~DOChannel();
    DOChannel(const DOChannel&) = delete;
    DOChannel& operator=(const DOChannel&) = delete;

    // The end of a channel the parent handed this process ("VX_DO_FD"); empty when none.
    static std::unique_ptr<DOChannel> inherited();

    // False when the message could not be sent within the time-out (dropped), is not
    // encodable, or the channel is closed.
    bool send(const DOMessage& message);
    // Starts delivering received messages (main run loop); the end of the stream, once, as an
    // empty selector.
    void setHandler(Handler handler);
    // Blocking receive on the caller's thread, for a peer without a run loop: empty at the end
    // of the stream.
    std::optional<DOMessage> receive();
    bool isOpen() const;
    void close();
    std::chrono::milliseconds sendTimeout() const { return sendTimeout_; }

private:
    struct State;
    std::shared_ptr<State> state_;
    std::chrono::milliseconds sendTimeout_;
};

// A child process started with its end of a new channel as descriptor 3 ("VX_DO_FD=3"), no
// other descriptor of ours inherited.
class DOTask {
public:
    // Empty when the executable is missing or the start failed (reported).
    static std::unique_ptr<DOTask> launch(const std::string& executable, const std::vector<std::string>& environment = {});
    ~DOTask();

    int processIdentifier() const { return pid_; }
    bool isRunning() const;
    DOChannel& channel() { return *channel_; }

private:
    DOTask(int pid, std::unique_ptr<DOChannel> channel) : pid_(pid), channel_(std::move(channel)) {}
    int pid_;
    std::unique_ptr<DOChannel> channel_;
};

}  // namespace ns
