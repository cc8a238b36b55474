/*
 * Runs the helper process and keeps it in step with four stored values. The constructor launches
 * the child and listens on its channel; when the child announces its own pid, the link is marked
 * and the stored values are sent. From then on each setter stores a changed value and forwards it
 * at once. The destructor asks a linked helper to terminate before it drops the task.
 */
#include "Classes/Common/Helpers/VXShadowpin/VXShadowpin.h"

#include <charconv>
#include <filesystem>
#include <unistd.h>

#include "Platform/DistributedObjects/DOChannel.h"

namespace {

const char* const kDidFinishLaunching = "ShadowpinAppDidFinishLaunching";

// The shortest text that reads back as the same double, with a point as decimal separator in every
// locale.
std::string number(double v) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof(buffer), v);
    return std::string(buffer, r.ptr);
}

std::string flag(bool v) { return v ? "1" : "0"; }

}  // namespace

VXShadowpin::VXShadowpin() { start(helperExecutablePath(), {}); }

VXShadowpin::VXShadowpin(const std::string& executable, const std::vector<std::string>& environment) {
    start(executable, environment);
}

VXShadowpin::~VXShadowpin() {
    if (linked_) forward({"terminate", {}});
    // Closing the channel also tells a helper that never announced itself to go.
    task_.reset();
}

namespace {
// Created on first use, so it can be set from any static initialiser.
std::string& helperPathSet() {
    static std::string path;
    return path;
}
}  // namespace

void VXShadowpin::setHelperExecutablePath(const std::string& path) { helperPathSet() = path; }

std::string VXShadowpin::helperExecutablePath() {
    if (!helperPathSet().empty()) return helperPathSet();
    std::error_code ec;
    // The link names the running program's file, whatever the working directory is. If it cannot
    // be read, the empty path makes start() launch nothing.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return (self.parent_path() / "Shadowpin").string();
}

void VXShadowpin::start(const std::string& executable, const std::vector<std::string>& environment) {
    std::error_code ec;
    // The error code form does not throw for a missing or unreadable path.
    if (executable.empty() || !std::filesystem::is_regular_file(executable, ec)) return;
    task_ = ns::DOTask::launch(executable, environment);
    if (!task_) return;
    // A child that is not running is dropped, so isStarted() reports false.
    if (!task_->isRunning()) {
        task_.reset();
        return;
    }
    // Only the started child holds the other end, so only it can announce itself here.
    task_->channel().setHandler([this](const ns::DOMessage& m) {
        if (m.selector == kDidFinishLaunching && m.arguments.size() == 1) {
            int pid = 0;
            const std::string& a = m.arguments[0];
            const auto r = std::from_chars(a.data(), a.data() + a.size(), pid);
            // The entire argument must be a number: "123x" stops at the x and is ignored.
            if (r.ec == std::errc() && r.ptr == a.data() + a.size()) shadowpinAppDidFinishLaunching(pid);
        }
    });
}

int VXShadowpin::processIdentifier() const { return task_ ? task_->processIdentifier() : 0; }

void VXShadowpin::shadowpinAppDidFinishLaunching(int pid) {
    if (!task_ || pid != task_->processIdentifier()) return;
    // Must come before the calls below, since forward() drops messages while unlinked.
    linked_ = true;
    forward({"setParentPid:", {std::to_string(getpid())}});
    // Sent even if still at its default, because the setters skip unchanged values and would not
    // send it later.
    forward({"setHidden:", {flag(hidden_)}});
    forward({"setOffset:", {number(offset_.x), number(offset_.y)}});
    forward({"setFrozen:", {flag(frozen_)}});
    forward({"setFrozenPosition:", {number(frozenPosition_.x), number(frozenPosition_.y)}});
}

void VXShadowpin::forward(const ns::DOMessage& message) {
    // A helper that has gone or stopped reading loses the value; the marker is simply gone.
    if (linked_ && task_) task_->channel().send(message);
}

void VXShadowpin::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    // Stored before forwarding, so the value is kept even when no helper is linked.
    hidden_ = hidden;
    forward({"setHidden:", {flag(hidden)}});
}

void VXShadowpin::setFrozen(bool frozen) {
    if (frozen == frozen_) return;
    frozen_ = frozen;
    forward({"setFrozen:", {flag(frozen)}});
}

void VXShadowpin::setOffset(ns::Point offset) {
    // An exact comparison: the smallest move is sent, and a NaN coordinate counts as a change
    // every time.
    if (offset.x == offset_.x && offset.y == offset_.y) return;
    offset_ = offset;
    forward({"setOffset:", {number(offset.x), number(offset.y)}});
}

void VXShadowpin::setFrozenPosition(ns::Point position) {
    if (position.x == frozenPosition_.x && position.y == frozenPosition_.y) return;
    frozenPosition_ = position;
    forward({"setFrozenPosition:", {number(position.x), number(position.y)}});
}
