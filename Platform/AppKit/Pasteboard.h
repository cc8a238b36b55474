#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns {

// A named pasteboard: data by type, shared by everyone in the process who asks for the same name
// (the framework keeps copied masks on one of its own). Thread-safe.
class Pasteboard {
public:
    static std::shared_ptr<Pasteboard> pasteboardWithName(const std::string& name);
    static std::shared_ptr<Pasteboard> generalPasteboard();

    const std::string& name() const { return name_; }
    // Empties the pasteboard; returns the new change count.
    int64_t clearContents();
    bool setData(const std::vector<uint8_t>& data, const std::string& type);
    std::optional<std::vector<uint8_t>> dataForType(const std::string& type) const;
    std::vector<std::string> types() const;
    // Grows with every change, so a reader can tell whether the contents moved on.
    int64_t changeCount() const;

    explicit Pasteboard(std::string name);
    ~Pasteboard();

private:
    struct Impl;
    std::string name_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ns
