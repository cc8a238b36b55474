#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Something whose running work can be asked to stop.
class VXComputeUnitProtocol {
public:
    virtual ~VXComputeUnitProtocol() = default;
    // Stops the work and then calls the handler with the unit.
    virtual void cancelWithCompletionHandler(std::function<void(VXComputeUnitProtocol&)> handler) = 0;
};

// The process-wide registry of compute units (held weakly).
class VXComputeUnitsManager {
public:
    static VXComputeUnitsManager& sharedManager();

    void registerComputeUnit(const std::shared_ptr<VXComputeUnitProtocol>& unit);
    void unregisterComputeUnit(const VXComputeUnitProtocol* unit);
    std::vector<std::shared_ptr<VXComputeUnitProtocol>> computeUnits() const;
    // Asks every live unit to stop; the completion runs once all of them have answered.
    void cancelAllWithCompletionHandler(std::function<void()> completion);

private:
    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<VXComputeUnitProtocol>> units_;
};
