#pragma once

#include <memory>
#include <utility>

#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManagerProtocol.h"

// One hold on a history's registration for as long as the guard lives: taken when it is made,
// released when it goes, whichever way the scope ends (an early return, a throw). The release
// goes to the manager the hold was taken on, even when the document has another one by then. A
// null manager holds nothing. A change that ends in a callback carries the guard there in a
// shared_ptr and calls release() where the change ends; should the callback never run, the hold
// goes with the last copy of it.
class VXHistoryPause {
public:
    explicit VXHistoryPause(std::shared_ptr<VXHistoryManagerProtocol> manager) : manager_(std::move(manager)) {
        if (manager_) manager_->setDisableHistoryRegistration(true);
    }
    ~VXHistoryPause() { release(); }
    VXHistoryPause(const VXHistoryPause&) = delete;
    VXHistoryPause& operator=(const VXHistoryPause&) = delete;

    void release() {
        if (const auto manager = std::exchange(manager_, nullptr)) manager->setDisableHistoryRegistration(false);
    }

private:
    std::shared_ptr<VXHistoryManagerProtocol> manager_;
};
