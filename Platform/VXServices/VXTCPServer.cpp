/*
 * Runs a loopback TCP listener on one network thread, which handles the sessions with their reads,
 * writes and timers, while delegate calls are queued to the main thread. Received bytes gather in
 * a session's pending text, are cut at the last terminator and go out through delivery state that
 * can outlive the server. Sending and shutting down reach the sessions by posting to the io
 * context. Sending has an effect only between a successful start and the stop.
 */
#include "Platform/VXServices/VXTCPServer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <atomic>
#include <utility>  // before Asio, whose coroutine header needs it under C++20
#include <boost/asio.hpp>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// What the main-thread deliveries need after the network thread has moved on: the server may
// have gone by the time they run.
struct DeliveryState {
    // Set by the server's constructor and cleared by its destructor; a queued call that finds null
    // is dropped.
    std::atomic<VXTCPServer*> owner{nullptr};
    std::mutex mutex;
    std::weak_ptr<VXTCPServerDelegate> delegate;

    std::shared_ptr<VXTCPServerDelegate> currentDelegate() {
        std::lock_guard<std::mutex> lock(mutex);
        return delegate.lock();
    }
};

// Owner and delegate are looked up when the call runs, not when it is queued, so a delegate set in
// between receives it. The owner is a raw pointer that keeps nothing alive, so the server has to
// be destroyed on the main thread.
void deliver(const std::shared_ptr<DeliveryState>& state,
             std::function<void(VXTCPServer&, VXTCPServerDelegate&)> call) {
    ns::MainQueue::async([state, call = std::move(call)] {
        VXTCPServer* owner = state->owner.load();
        auto delegate = state->currentDelegate();
        if (owner && delegate) call(*owner, *delegate);
    });
}

}  // namespace

struct VXTCPServer::Impl : std::enable_shared_from_this<VXTCPServer::Impl> {
    // Pending reads and writes hold the session strongly, so it outlives its removal from the set.
    // The link back to the owner is weak, since the owner's set already holds the session.
    struct Session : std::enable_shared_from_this<Session> {
        Session(tcp::socket s, std::shared_ptr<VXTCPConnection> c, std::weak_ptr<Impl> o)
            : socket(std::move(s)), idle(socket.get_executor()), connection(std::move(c)), owner(std::move(o)) {}
        tcp::socket socket;
        asio::steady_timer idle;
        std::chrono::steady_clock::time_point lastHeard = std::chrono::steady_clock::now();
        std::shared_ptr<VXTCPConnection> connection;
        std::weak_ptr<Impl> owner;
        std::array<char, 4096> buffer{};
        std::string pending;
        // The front string is the buffer being sent; appending to a deque leaves it in place.
        std::deque<std::string> writes;
        bool closed = false;

        void read() {
            auto self = shared_from_this();
            socket.async_read_some(asio::buffer(buffer), [self](const boost::system::error_code& ec, std::size_t n) {
                auto impl = self->owner.lock();
                if (!impl) return;
                if (ec) {
                    impl->close(self);
                    return;
                }
                self->lastHeard = std::chrono::steady_clock::now();
                impl->received(self, std::string(self->buffer.data(), n));
                // Handling the bytes may have closed the session for too much unterminated text;
                // then neither the timer nor the read is armed again.
                if (!self->closed) {
                    self->watch(impl->idleTimeout);
                    self->read();
                }
            });
        }

        // A console that says nothing for `timeout` is dropped.
        void watch(std::chrono::milliseconds timeout) {
            // Setting a new expiry cancels the earlier wait, whose handler then gets an error and
            // returns.
            idle.expires_after(timeout);
            idle.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
                auto self = weak.lock();
                if (ec || !self) return;  // heard from again, or closed
                if (auto impl = self->owner.lock()) impl->close(self);
            });
        }

        void write(std::string bytes) {
            // Only a write into an empty queue starts sending, because overlapping async_write
            // calls on one socket could mix their bytes. With three messages queued at once, the
            // first starts and each completion starts the next. This flag hides the timer of the
            // same name.
            const bool idle = writes.empty();
            writes.push_back(std::move(bytes));
            if (idle) writeNext();
        }

        void writeNext() {
            auto self = shared_from_this();
            asio::async_write(socket, asio::buffer(writes.front()), [self](const boost::system::error_code& ec, std::size_t) {
                auto impl = self->owner.lock();
                if (!impl) return;
                if (ec) {
                    impl->close(self);
                    return;
                }
                // Popped only now, since the operation was reading from this string until it
                // completed.
                self->writes.pop_front();
                if (!self->writes.empty()) self->writeNext();
            });
        }
    };

    asio::io_context io;
    std::optional<tcp::acceptor> acceptor;
    asio::steady_timer retry{io};
    std::size_t maxSessions = kMaximumSessions;
    std::chrono::milliseconds idleTimeout = kIdleTimeout;
    std::thread thread;
    std::set<std::shared_ptr<Session>> sessions;  // network thread only
    std::shared_ptr<DeliveryState> state = std::make_shared<DeliveryState>();
    std::atomic<uint16_t> boundPort{0};
    std::atomic<bool> running{false};
    // Not reset by a shutdown, so numbering goes on after a restart.
    uint64_t nextIdentifier = 1;

    void accept() {
        auto self = shared_from_this();
        acceptor->async_accept([self](const boost::system::error_code& ec, tcp::socket socket) {
            // A connection accepted while shutting down is closed when its socket goes out of
            // scope.
            if (!self->running || ec == asio::error::operation_aborted) return;  // closed
            if (ec) {
                // Out of descriptors (EMFILE, ENFILE) or memory: waiting a moment lets sessions
                // end and descriptors come back; accepting again at once would only spin.
                self->retry.expires_after(kAcceptRetryDelay);
                self->retry.async_wait([self](const boost::system::error_code& e) {
                    if (!e && self->running) self->accept();
                });
                return;
            }
            // Full: the console heard from least recently makes room, so that idle connections
            // cannot lock a working one out.
            if (self->sessions.size() >= self->maxSessions) {
                auto quietest = std::min_element(self->sessions.begin(), self->sessions.end(),
                                                 [](const auto& a, const auto& b) { return a->lastHeard < b->lastHeard; });
                // At a limit of 16 this leaves 15 sessions, and the new one makes 16 again.
                if (quietest != self->sessions.end()) self->close(*quietest);
            }
            // The peer may already be gone; the error code keeps the lookup from throwing out of
            // the network loop, and the peer text is then empty. It must come before the socket is
            // moved into the session.
            boost::system::error_code peerError;
            const auto remote = socket.remote_endpoint(peerError);
            auto connection = std::make_shared<VXTCPConnection>(
                self->nextIdentifier++, peerError ? std::string() : remote.address().to_string() + ":" + std::to_string(remote.port()));
            auto session = std::make_shared<Session>(std::move(socket), connection, self);
            self->sessions.insert(session);
            // Queued before the first read starts, so the connection is reported ahead of its
            // data.
            deliver(self->state, [connection](VXTCPServer& s, VXTCPServerDelegate& d) { d.serverDidConnect(s, connection); });
            session->watch(self->idleTimeout);
            session->read();
            self->accept();
        });
    }

    void received(const std::shared_ptr<Session>& session, std::string bytes) {
        session->pending += bytes;
        const std::string terminator = VXTCPDefaultMessageTerminator;
        // Searching all pending text finds a terminator split across two reads. For
        // "ab\r\ncd\r\nef" the last one is at 6, so the first 8 characters go out in one delivery
        // and "ef" stays.
        const std::size_t last = session->pending.rfind(terminator);
        if (last == std::string::npos) {
            if (session->pending.size() > kMaximumPendingText) close(session);
            return;
        }
        std::string text = session->pending.substr(0, last + terminator.size());
        session->pending.erase(0, last + terminator.size());
        auto connection = session->connection;
        deliver(state, [text = std::move(text), connection](VXTCPServer& s, VXTCPServerDelegate& d) {
            d.serverDidReceiveData(s, ns::Data(text.begin(), text.end()), connection);
            d.serverDidReceiveString(s, text, connection);
        });
    }

    // By value: a caller may hand in the set's own element, which the erase below destroys.
    void close(std::shared_ptr<Session> session) {
        // Closing the socket ends its outstanding operations with errors, and their handlers call
        // this again; the flag keeps the disconnect to one report.
        if (session->closed) return;
        session->closed = true;
        boost::system::error_code ignored;
        session->idle.cancel();
        session->socket.close(ignored);
        sessions.erase(session);
        auto connection = session->connection;
        deliver(state, [connection](VXTCPServer& s, VXTCPServerDelegate& d) { d.serverDidDisconnect(s, connection); });
    }

    void shutdown() {
        // The exchange lets one caller through; later calls, and calls before a start, do nothing.
        if (!running.exchange(false)) return;
        asio::post(io, [self = shared_from_this()] {
            boost::system::error_code ignored;
            if (self->acceptor) self->acceptor->close(ignored);
            self->retry.cancel();
            for (const auto& session : std::set<std::shared_ptr<Session>>(self->sessions)) {
                // Marked here without going through close, so a shutdown queues no disconnect
                // reports.
                session->closed = true;
                session->idle.cancel();
                session->socket.close(ignored);
            }
            self->sessions.clear();
        });
        // With the listener and every socket closed, their handlers end and the loop runs dry.
        if (thread.joinable()) {
            // A thread cannot join itself, so a call from the network thread detaches it instead.
            if (thread.get_id() == std::this_thread::get_id())
                thread.detach();
            else
                thread.join();
        }
    }
};

VXTCPServer::VXTCPServer(std::string serviceType, std::string name, std::string domain, uint16_t port)
    : serviceType_(std::move(serviceType)), serviceName_(std::move(name)), serviceDomain_(std::move(domain)),
      requestedPort_(port), impl_(std::make_shared<Impl>()) {
    impl_->state->owner = this;
}

VXTCPServer::~VXTCPServer() {
    // Cleared first, so calls still queued for the main thread no longer reach this object.
    impl_->state->owner = nullptr;
    impl_->shutdown();
}

bool VXTCPServer::start() {
    if (impl_->running) return true;
    try {
        // A context whose run has ended stays stopped until restarted; without this a second start
        // would serve nothing.
        impl_->io.restart();
        impl_->acceptor.emplace(impl_->io);
        const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), requestedPort_);
        impl_->acceptor->open(endpoint.protocol());
        impl_->acceptor->set_option(asio::socket_base::reuse_address(true));
        impl_->acceptor->bind(endpoint);
        impl_->acceptor->listen();
        // Read back from the socket, because a requested port of 0 is replaced by the one the
        // system picked.
        impl_->boundPort = impl_->acceptor->local_endpoint().port();
    } catch (const boost::system::system_error& e) {
        impl_->acceptor.reset();
        const ns::Error error{ns::POSIXErrorDomain, e.code().value(),
                              "cannot listen on 127.0.0.1:" + std::to_string(requestedPort_) + ": " + e.what()};
        deliver(impl_->state, [error](VXTCPServer& s, VXTCPServerDelegate& d) { d.serverDidFailWithError(s, error); });
        return false;
    }
    // Set before accepting, since the accept handler gives up when it is false. The accept in turn
    // must be pending before the thread runs the loop, which would otherwise find no work and
    // return.
    impl_->running = true;
    impl_->accept();
    impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
    return true;
}

void VXTCPServer::stop() { impl_->shutdown(); }

void VXTCPServer::setSessionLimits(std::size_t maxSessions, std::chrono::milliseconds idleTimeout) {
    // A limit of 0 becomes 1, so a full set always has a session to evict. The network thread
    // reads both fields without a lock, hence the call before start.
    impl_->maxSessions = std::max<std::size_t>(1, maxSessions);
    impl_->idleTimeout = idleTimeout;
}

void VXTCPServer::sendData(const ns::Data& data) {
    if (!impl_->running) return;
    std::string bytes(data.begin(), data.end());
    bytes += VXTCPDefaultMessageTerminator;
    asio::post(impl_->io, [impl = impl_, bytes = std::move(bytes)] {
        // Completion handlers never run inside write, so no session leaves the set during this
        // loop.
        for (const auto& session : impl->sessions) session->write(bytes);
    });
}

void VXTCPServer::setDelegate(std::weak_ptr<VXTCPServerDelegate> delegate) {
    std::lock_guard<std::mutex> lock(impl_->state->mutex);
    impl_->state->delegate = std::move(delegate);
}

std::shared_ptr<VXTCPServerDelegate> VXTCPServer::delegate() const { return impl_->state->currentDelegate(); }

uint16_t VXTCPServer::port() const { return impl_->running ? impl_->boundPort.load() : requestedPort_; }

bool VXTCPServer::isRunning() const { return impl_->running; }
