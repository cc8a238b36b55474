#include "Platform/VXClasses/VXAbstractModel.h"

#include <algorithm>

void VXAbstractModel::addObserver(const std::shared_ptr<VXModelObserver>& observer) {
    if (!observer) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& w : observers_)
        if (w.lock() == observer) return;
    observers_.push_back(observer);
}

void VXAbstractModel::removeObserver(const VXModelObserver* observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                    [&](const auto& w) {
                                        auto o = w.lock();
                                        return !o || o.get() == observer;
                                    }),
                     observers_.end());
}

std::vector<std::shared_ptr<VXModelObserver>> VXAbstractModel::observers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<VXModelObserver>> out;
    for (const auto& w : observers_)
        if (auto o = w.lock()) out.push_back(std::move(o));
    return out;
}
