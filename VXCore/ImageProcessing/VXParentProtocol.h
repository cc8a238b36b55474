#pragma once

#include <memory>
#include <string>

#include "Platform/Foundation/Value.h"

class VXHistoryManagerProtocol;

namespace ns {
class OperationQueue;
}

// What a node of the layer tree asks of the node that owns it. Children name themselves by
// address: the parent compares it with the children it holds and never takes ownership.
class VXParentProtocol {
public:
    virtual ~VXParentProtocol() = default;

    virtual void childWillChangeState(const void* /*child*/, const ns::Dictionary& /*info*/) {}
    virtual void childDidChangeState(const void* child, const ns::Dictionary& info) = 0;
    virtual void childInvalidated(const void* /*child*/) {}
    // Null: no history steps are registered.
    virtual std::shared_ptr<VXHistoryManagerProtocol> historyManager() const = 0;
    virtual std::string fullName() const = 0;
    // Null: library work runs at once on the calling thread.
    virtual std::shared_ptr<ns::OperationQueue> parentProcessingQueue() const { return nullptr; }
};
