#include "Platform/VXClasses/VXComputeUnitsManager.h"

#include <algorithm>
#include <atomic>

VXComputeUnitsManager& VXComputeUnitsManager::sharedManager() {
    static VXComputeUnitsManager* m = new VXComputeUnitsManager();
    return *m;
}

void VXComputeUnitsManager::registerComputeUnit(const std::shared_ptr<VXComputeUnitProtocol>& unit) {
    if (!unit) return;
    std::lock_guard<std::mutex> lock(mutex_);
    units_.erase(std::remove_if(units_.begin(), units_.end(), [](const auto& w) { return w.expired(); }), units_.end());
    for (const auto& w : units_)
        if (w.lock() == unit) return;
    units_.push_back(unit);
}

void VXComputeUnitsManager::unregisterComputeUnit(const VXComputeUnitProtocol* unit) {
    std::lock_guard<std::mutex> lock(mutex_);
    units_.erase(std::remove_if(units_.begin(), units_.end(),
                                [&](const auto& w) {
                                    auto u = w.lock();
                                    return !u || u.get() == unit;
                                }),
                 units_.end());
}

std::vector<std::shared_ptr<VXComputeUnitProtocol>> VXComputeUnitsManager::computeUnits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<VXComputeUnitProtocol>> out;
    for (const auto& w : units_)
        if (auto u = w.lock()) out.push_back(std::move(u));
    return out;
}

void VXComputeUnitsManager::cancelAllWithCompletionHandler(std::function<void()> completion) {
    auto units = computeUnits();
    if (units.empty()) {
        if (completion) completion();
        return;
    }
    auto left = std::make_shared<std::atomic<std::size_t>>(units.size());
    auto done = std::make_shared<std::function<void()>>(std::move(completion));
    for (const auto& u : units)
        u->cancelWithCompletionHandler([left, done](VXComputeUnitProtocol&) {
            if (left->fetch_sub(1) == 1 && *done) (*done)();
        });
}
