/*
 * Stores the clone tool's action record as a property list and rebuilds the picture from such a
 * record. Restoring reads the file and hands its list to setHistoryBrushStack, which starts a new
 * engine and sends each entry through the same calls that live actions use. Those calls write to
 * the record themselves, so the given list is put in place only after the replay.
 */
#include <vector>

#include "Platform/Foundation/PropertyList.h"
#include "Platform/VXServices/VXSLogger.h"
#include "VXCore/ImageProcessing/VXCloneAndStampProcessor.h"
#include "VXCore/ImageProcessing/VXHistoryManager/VXHistoryManager.h"

namespace {

constexpr const char* kHistoryBrushStackKey = "HistoryBrushStack";

std::string idOf(const ns::Dictionary& entry) {
    const ns::Value* v = ns::find(entry, "ID");
    return v ? v->stringValue() : std::string{};
}

float floatOf(const ns::Dictionary& entry, const char* key) {
    const ns::Value* v = ns::find(entry, key);
    return v ? v->floatValue() : 0.0f;
}

}  // namespace

bool VXCloneAndStampProcessor::isOwnManager(const VXHistoryManager& manager) const {
    // The cast makes both sides pointers to the same base, so the comparison is one of identity.
    return historyManager_ && static_cast<const VXHistoryManagerProtocol*>(&manager) == historyManager_.get();
}

void VXCloneAndStampProcessor::historyManagerSaveStateForHistoryWithUUID(VXHistoryManager& manager,
                                                                         const std::string& uuid,
                                                                         const SaveHandler& handler) {
    if (!isOwnManager(manager)) return;
    const ns::Dictionary state{{kHistoryBrushStackKey, historyBrushStack()}};
    bool written = false;
    // The name becomes part of a path: only a snapshot name stays inside the history folder.
    if (VXHistoryManager::isStateName(uuid)) {
        const std::string path = manager.historyPath() + "/" + uuid + ".state";
        written = ns::PropertyListSerialization::writePropertyList(state, path, true);
        if (!written) VXSLOG("Can't write the clone history state %s", path.c_str());
    } else {
        VXSLOG("Not a history state name: %s", uuid.c_str());
    }
    if (handler) handler(written ? std::optional<ns::Dictionary>(state) : std::nullopt);
}

void VXCloneAndStampProcessor::historyManagerRestoreStateForUUID(VXHistoryManager& manager, const std::string& uuid,
                                                                 const RestoreHandler& handler) {
    std::optional<ns::Value> read;
    if (isOwnManager(manager) && VXHistoryManager::isStateName(uuid))
        read = ns::PropertyListSerialization::propertyListWithContentsOfFile(manager.historyPath() + "/" + uuid + ".state");
    // A foreign manager, a refused name and an unreadable file all end up here as null; the
    // current record and picture stay untouched.
    const ns::Dictionary* state = read ? read->asDictionary() : nullptr;
    if (!state) {
        if (handler) handler(false);
        return;
    }
    // A state without a list under the key still counts as restored: the record becomes none and
    // the picture returns to the original.
    std::optional<ns::Array> record;
    if (const ns::Value* stack = ns::find(*state, kHistoryBrushStackKey))
        if (const ns::Array* list = stack->asArray()) record = *list;
    setHistoryBrushStack(std::move(record));
    if (handler) handler(true);
}

void VXCloneAndStampProcessor::setHistoryBrushStack(std::optional<ns::Array> stack) {
    if (stack && *stack == historyBrushStack()) return;
    configureCloneAndStamp();
    // Points still waiting belong to the record being replaced.
    strokeStack_.clear();
    if (stack && !stack->empty()) {
        std::vector<ns::Dictionary> pending;
        // Consecutive brush points are gathered into one operation, and each other known action
        // flushes them first to keep the engine's order. BeginStroke, three points and EndStroke
        // become a start, one operation with three points, and a finish. Passing false keeps the
        // batches from delivering images.
        auto flush = [&] {
            if (pending.empty()) return;
            processStrokePoints(pending, false);
            pending.clear();
        };
        for (const ns::Value& value : *stack) {
            const ns::Dictionary* entry = value.asDictionary();
            if (!entry) continue;
            const std::string id = idOf(*entry);
            if (id == "SetClonePoint") {
                flush();
                setClonePoint({floatOf(*entry, "absolutePointX"), floatOf(*entry, "absolutePointY")});
            } else if (id == "SetStampPoint") {
                flush();
                setStampPoint({floatOf(*entry, "absolutePointX"), floatOf(*entry, "absolutePointY")});
            } else if (id == "BeginStroke") {
                flush();
                beginStroke();
            } else if (id == "EndStroke") {
                flush();
                endStroke();
            } else if (id == "BrushAtPoint") {
                pending.push_back(*entry);
            }
        }
        flush();
    }
    // Replaces what the replayed calls appended, which lacks the brush points. It must follow the
    // loop, which still reads from this list.
    historyBrushStack_ = std::move(stack);
    post(VXCloneAndStampHistoryUpdated);
    queue()->waitUntilAllOperationsAreFinished();
    // Queued after the wait, so its images may still be on their way when this returns.
    updateResult();
}
