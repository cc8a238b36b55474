/*
 * Hands out pasteboards from a process-wide table, one per name, each holding bytes by type. One
 * lock guards the table and another, inside each board, guards its data and change count, so work
 * on one board doesn't block another. Readers get copies, which later writes leave untouched.
 */
#include "Platform/AppKit/Pasteboard.h"

#include <map>
#include <mutex>

namespace ns {

struct Pasteboard::Impl {
    mutable std::mutex mutex;
    std::map<std::string, std::vector<uint8_t>> items;
    int64_t changes = 0;
};

Pasteboard::Pasteboard(std::string name) : name_(std::move(name)), impl_(std::make_unique<Impl>()) {}
Pasteboard::~Pasteboard() = default;

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithName(const std::string& name) {
    static std::mutex mutex;
    // Allocated once and never deleted, so boards stay usable while other statics are destroyed at
    // exit.
    static auto* boards = new std::map<std::string, std::shared_ptr<Pasteboard>>;
    std::lock_guard<std::mutex> lock(mutex);
    auto& p = (*boards)[name];
    if (!p) p = std::make_shared<Pasteboard>(name);
    return p;
}

std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard() { return pasteboardWithName("Apple CFPasteboard general"); }

int64_t Pasteboard::clearContents() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->items.clear();
    // Counts even when the board was already empty: a clear followed by two setData calls raises
    // the count by three.
    return ++impl_->changes;
}

bool Pasteboard::setData(const std::vector<uint8_t>& data, const std::string& type) {
    // A refused type leaves the change count as it was.
    if (type.empty()) return false;
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->items[type] = data;
    ++impl_->changes;
    return true;
}

std::optional<std::vector<uint8_t>> Pasteboard::dataForType(const std::string& type) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto it = impl_->items.find(type);
    if (it == impl_->items.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> Pasteboard::types() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<std::string> t;
    for (const auto& [type, data] : impl_->items) t.push_back(type);
    return t;
}

int64_t Pasteboard::changeCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->changes;
}

}  // namespace ns
