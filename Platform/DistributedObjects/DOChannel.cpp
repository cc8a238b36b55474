/*
 * Passes short text messages between two processes over a packet socket and starts the child that
 * holds the other end. A message is packed into one tab-separated packet, sent with a deadline,
 * and unpacked on the far side either by a blocking receive or by a reader thread that queues it
 * for the main thread. The sender, the reader and the queued blocks share one mutex-guarded state.
 * Closing runs in a fixed order: mark closed, shut the socket down, wait for the reader, then
 * release the descriptor.
 */
#include "Platform/DistributedObjects/DOChannel.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"
#include "vexa/core/Diagnostics.h"

extern char** environ;

namespace ns {

namespace {

constexpr int kChildDescriptor = 3;

bool clean(const std::string& s) { return s.find_first_of("\t\n") == std::string::npos; }

}  // namespace

// The size limit applies to the joined packet, separators included, so exactly maxPacket bytes
// still pass.
std::optional<std::string> DOMessage::encoded() const {
    if (selector.empty() || !clean(selector)) return std::nullopt;
    std::string out = selector;
    for (const std::string& a : arguments) {
        if (!clean(a)) return std::nullopt;
        out += '\t';
        out += a;
    }
    if (out.size() > maxPacket) return std::nullopt;
    return out;
}

// Splits at each tab and keeps empty parts: "a" has no arguments, "a\t" has one empty argument,
// and "a\tb" gives selector "a" with argument "b". A leading tab would leave the selector empty,
// so that packet is refused.
std::optional<DOMessage> DOMessage::decode(const std::string& packet) {
    if (packet.empty() || packet.size() > maxPacket) return std::nullopt;
    DOMessage m;
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t tab = packet.find('\t', start);
        std::string part = packet.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        if (first)
            m.selector = std::move(part);
        else
            m.arguments.push_back(std::move(part));
        first = false;
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    if (m.selector.empty()) return std::nullopt;
    return m;
}

// The mutex guards the other members. The state is held by shared_ptr so that blocks queued on the
// main thread can keep a weak reference and find out that the channel is gone.
struct DOChannel::State {
    std::mutex mutex;
    int fd = -1;
    std::thread reader;
    Handler handler;
    bool open = true;
};

DOChannel::DOChannel(int fd, std::chrono::milliseconds sendTimeout)
    : state_(std::make_shared<State>()), sendTimeout_(sendTimeout) {
    state_->fd = fd;
    if (fd >= 0) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        // An inherited descriptor arrives without close-on-exec, so it is set here to keep the
        // socket out of programs this process starts later.
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    } else {
        state_->open = false;
    }
}

DOChannel::~DOChannel() { close(); }

std::unique_ptr<DOChannel> DOChannel::inherited() {
    const char* v = std::getenv("VX_DO_FD");
    if (!v) return nullptr;
    char* end = nullptr;
    const long fd = std::strtol(v, &end, 10);
    if (!end || *end != '\0' || fd < 0 || fd > 1 << 20) return nullptr;
    int type = 0;
    socklen_t len = sizeof(type);
    // The variable may name a descriptor that is closed or is something else; asking for the
    // socket type rejects both before a channel takes ownership.
    if (getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_SEQPACKET) return nullptr;
    return std::make_unique<DOChannel>(int(fd));
}

bool DOChannel::isOpen() const {
    std::lock_guard lock(state_->mutex);
    return state_->open;
}

bool DOChannel::send(const DOMessage& message) {
    const auto packet = message.encoded();
    if (!packet) return false;
    int fd;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->open) return false;
        fd = state_->fd;
    }
    // The deadline is fixed once, so interrupted calls and repeated waits cannot extend it.
    const auto deadline = std::chrono::steady_clock::now() + sendTimeout_;
    while (true) {
        // A packet goes whole or not at all.
        const ssize_t n = ::send(fd, packet->data(), packet->size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == ssize_t(packet->size())) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;  // the peer is not reading: dropped
            // The result of the wait is not examined: the loop tries the send again, and that or
            // the deadline decides.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, int(left.count()));
            continue;
        }
        return false;  // the peer has gone
    }
}

std::optional<DOMessage> DOChannel::receive() {
    int fd;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->open) return std::nullopt;
        fd = state_->fd;
    }
    // One byte more than the limit: a longer packet is truncated by recv to 4097 bytes, which
    // decode refuses, instead of passing as a valid 4096-byte one.
    std::string buffer(DOMessage::maxPacket + 1, '\0');
    while (true) {
        pollfd p{fd, POLLIN, 0};
        const int r = ::poll(&p, 1, -1);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return std::nullopt;
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return std::nullopt;  // the end of the stream
        // Oversized or malformed packets are skipped; they never end the channel.
        if (auto m = DOMessage::decode(buffer.substr(0, size_t(n)))) return m;
    }
}

void DOChannel::setHandler(Handler handler) {
    std::lock_guard lock(state_->mutex);
    state_->handler = std::move(handler);
    // A later call just replaces the handler, since one reader thread serves the channel until it
    // closes.
    if (state_->reader.joinable() || !state_->open) return;
    std::weak_ptr<State> weak = state_;
    state_->reader = std::thread([weak, this] {
        while (true) {
            std::optional<DOMessage> m = receive();
            const bool end = !m;
            // The end of the stream travels the same queue as an empty message, so it arrives
            // after the messages read before it. Decode refuses empty selectors, so no received
            // packet can be mistaken for it.
            ns::MainQueue::async([weak, m = m.value_or(DOMessage{})] {
                const auto s = weak.lock();
                if (!s) return;
                Handler h;
                {
                    std::lock_guard lock(s->mutex);
                    if (!s->open) return;  // closed here: its owner hears nothing more
                    // The handler is copied and called outside the lock, because it may itself
                    // call send, setHandler or close, which take the same mutex.
                    h = s->handler;
                }
                if (h) h(m);
            });
            if (end) return;
        }
    });
}

void DOChannel::close() {
    std::thread reader;
    int fd;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->fd < 0) return;
        state_->open = false;
        fd = state_->fd;
        ::shutdown(fd, SHUT_RDWR);  // wakes the reader
        // The thread is moved out so the join can happen without the mutex; receive takes that
        // mutex, and joining while holding it could deadlock.
        reader = std::move(state_->reader);
    }
    if (reader.joinable()) {
        if (reader.get_id() == std::this_thread::get_id())
            reader.detach();
        else
            reader.join();
    }
    // The descriptor is closed after the join, so its number cannot be reused for another file
    // while the reader still polls it.
    std::lock_guard lock(state_->mutex);
    ::close(fd);
    state_->fd = -1;
}

std::unique_ptr<DOTask> DOTask::launch(const std::string& executable, const std::vector<std::string>& environment) {
    if (executable.empty() || access(executable.c_str(), X_OK) != 0) return nullptr;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        vexa::writeDiagnosticf(std::source_location::current(), "no socket pair for %s: %s", executable.c_str(),
                               std::strerror(errno));
        return nullptr;
    }
    // Only the child's descriptor 3 survives the exec (a dup2 target loses close-on-exec), with
    // the standard three: whatever else the application holds without close-on-exec (a
    // library's descriptors, the console's listening socket) is closed in the child.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], kChildDescriptor);
    posix_spawn_file_actions_addclosefrom_np(&actions, kChildDescriptor + 1);
    std::vector<std::string> env;
    // Our own VX_DO_FD, if a parent gave us one, is left out so the child finds a single entry
    // naming its descriptor.
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "VX_DO_FD=", 9) != 0) env.emplace_back(*e);
    env.push_back("VX_DO_FD=" + std::to_string(kChildDescriptor));
    for (const std::string& e : environment) env.push_back(e);
    std::vector<char*> envp;
    // These pointers lead into the strings of env, which must not change from here until the
    // spawn.
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = executable;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    // posix_spawn returns the error number itself, so rc is reported rather than errno.
    if (rc != 0) {
        vexa::writeDiagnosticf(std::source_location::current(), "could not start %s: %s", executable.c_str(), std::strerror(rc));
        ::close(pair[0]);
        return nullptr;
    }
    return std::unique_ptr<DOTask>(new DOTask(pid, std::make_unique<DOChannel>(pair[0])));
}

// waitpid gives 0 while the child runs. The first call after it ends also reaps it, and later
// calls fail and still answer false.
bool DOTask::isRunning() const {
    int status = 0;
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
}

DOTask::~DOTask() {
    channel_->close();  // the child sees the end of the stream and quits
    const int pid = pid_;
    int status = 0;
    // The thread takes the pid by value because it outlives this object.
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == 0) {
        // Reaped when it ends, without holding the caller.
        std::thread([pid] {
            int s = 0;
            waitpid(pid, &s, 0);
        }).detach();
    }
}

}  // namespace ns
