#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Value.h"

// Ends every message on the wire, in both directions.
inline constexpr const char* VXTCPDefaultMessageTerminator = "\r\n";

// One console's link to the server.
class VXTCPConnection {
public:
    explicit VXTCPConnection(uint64_t identifier, std::string peer)
        : identifier_(identifier), peer_(std::move(peer)) {}
    uint64_t identifier() const { return identifier_; }
    const std::string& peer() const { return peer_; }

private:
    uint64_t identifier_;
    std::string peer_;
};

class VXTCPServer;

// What the server reports, always on the main thread. Every call is optional.
class VXTCPServerDelegate {
public:
    virtual ~VXTCPServerDelegate() = default;
    virtual void serverDidConnect(VXTCPServer&, const std::shared_ptr<VXTCPConnection>&) {}
    virtual void serverDidDisconnect(VXTCPServer&, const std::shared_ptr<VXTCPConnection>&) {}
    virtual void serverDidReceiveData(VXTCPServer&, const ns::Data&, const std::shared_ptr<VXTCPConnection>&) {}
    virtual void serverDidReceiveString(VXTCPServer&, const std::string&, const std::shared_ptr<VXTCPConnection>&) {}
    virtual void serverDidFailWithError(VXTCPServer&, const ns::Error&) {}
};

// A TCP service for local consoles. It listens on the loopback address only: whoever connects
// may drive the open document, so nothing from the network may reach it. Text is handed on in
// whole messages: what arrives after the last terminator waits for the rest. The service type,
// name and domain are kept for the console's side; nothing announces them here.
class VXTCPServer {
public:
    VXTCPServer(std::string serviceType, std::string name, std::string domain, uint16_t port);
    virtual ~VXTCPServer();
    VXTCPServer(const VXTCPServer&) = delete;
    VXTCPServer& operator=(const VXTCPServer&) = delete;

    // Begins serving; false (and the failure reported) when the port cannot be bound. Port 0
    // takes a free port, which `port` then tells.
    virtual bool start();
    virtual void stop();
    // The bytes, followed by the terminator, to every connected console.
    virtual void sendData(const ns::Data& data);

    void setDelegate(std::weak_ptr<VXTCPServerDelegate> delegate);
    std::shared_ptr<VXTCPServerDelegate> delegate() const;
    const std::string& serviceType() const { return serviceType_; }
    const std::string& serviceName() const { return serviceName_; }
    const std::string& serviceDomain() const { return serviceDomain_; }
    uint16_t port() const;
    bool isRunning() const;

    // A console that sends this much without a terminator is cut off.
    static constexpr std::size_t kMaximumPendingText = std::size_t(1) << 20;
    // At most this many consoles at once: a new one takes the place of the one heard from least
    // recently. One that sends nothing for the idle time-out is dropped.
    static constexpr std::size_t kMaximumSessions = 16;
    static constexpr std::chrono::milliseconds kIdleTimeout = std::chrono::minutes(10);
    // How long accepting waits after a failure (out of descriptors) before it tries again.
    static constexpr std::chrono::milliseconds kAcceptRetryDelay = std::chrono::milliseconds(100);
    // Before `start`.
    void setSessionLimits(std::size_t maxSessions, std::chrono::milliseconds idleTimeout);

private:
    struct Impl;
    std::string serviceType_, serviceName_, serviceDomain_;
    uint16_t requestedPort_;
    std::shared_ptr<Impl> impl_;
};
