/*
 * Keeps a suite's settings in two dictionaries, stored and registered, under one mutex per suite,
 * and mirrors the stored one to a property list. Reads go through objectForKey, which loads the
 * file on first use and prefers stored values to registered ones; the typed getters convert its
 * result. Changes end in saveOrHold, which writes at once or, while a WriteBatch lives, only marks
 * a write as owed. synchronizeHeld pays that debt when the last batch ends, when the suite is
 * destroyed, or at process exit for suites still in a global set.
 */
#include "Platform/Foundation/UserDefaults.h"

#include <cstdlib>
#include <mutex>
#include <set>

#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Path.h"
#include "Platform/Foundation/PropertyList.h"

namespace ns {

namespace {
std::mutex gStandardNameMutex;
std::string gStandardName = "CorvaneHDR";
}  // namespace

namespace {
// Suites inside a WriteBatch: a process that ends before its batch does (exit() from deep in a
// launch) still writes what it was holding.
std::mutex gBatchedMutex;
// The set is allocated once and not freed, so it still exists when writeHeldAtExit runs, whatever
// the order of static destruction.
std::set<UserDefaults*>& batched() {
    static auto* suites = new std::set<UserDefaults*>;
    return *suites;
}
void writeHeldAtExit() {
    std::set<UserDefaults*> suites;
    {
        std::lock_guard<std::mutex> lock(gBatchedMutex);
        // Taking the whole set lets the global lock go before any file is written or any suite's
        // own mutex is taken.
        suites.swap(batched());
    }
    for (UserDefaults* d : suites) d->synchronizeHeld();
}
}  // namespace

struct UserDefaults::Impl {
    mutable std::mutex mutex;
    std::string suite;
    Dictionary registered;
    // Mutable, like loaded, because const readers trigger the first load.
    mutable Dictionary stored;
    mutable bool loaded = false;
    int batches = 0;     // WriteBatch objects alive
    bool held = false;   // a write is owed at the end of the batch

    std::string path() const {
        // An empty path means memory only: load() then reads nothing and save() reports success.
        if (!path::isPlainFileName(suite)) return {};
        return path::appendingPathComponent(FileManager::preferencesDirectory(), suite + ".plist");
    }
    // Caller holds the mutex.
    void load() const {
        if (loaded) return;
        loaded = true;
        const std::string p = path();
        if (p.empty() || !FileManager::defaultManager().fileExistsAtPath(p)) return;
        auto v = PropertyListSerialization::propertyListWithContentsOfFile(p);
        if (v && v->asDictionary()) stored = *v->asDictionary();
    }
    bool save() const {
        const std::string p = path();
        if (p.empty()) return true;
        FileManager::defaultManager().createDirectoryAtPath(path::deletingLastPathComponent(p), true);
        return PropertyListSerialization::writePropertyList(Value(stored), p, true);
    }
    // Caller holds the mutex.
    bool saveOrHold() {
        // While a batch lives, true means only that a write is owed.
        if (batches > 0) {
            held = true;
            return true;
        }
        return save();
    }
};

UserDefaults& UserDefaults::standardUserDefaults() {
    // The name is read once, on the first call. The instance is not deleted, so the exit handler
    // can still use it.
    static UserDefaults* d = [] {
        std::lock_guard<std::mutex> lock(gStandardNameMutex);
        return new UserDefaults(gStandardName);
    }();
    return *d;
}

void UserDefaults::setStandardSuiteName(const std::string& name) {
    std::lock_guard<std::mutex> lock(gStandardNameMutex);
    gStandardName = name;
}

UserDefaults::UserDefaults(std::string suiteName) : impl_(std::make_unique<Impl>()) {
    impl_->suite = std::move(suiteName);
}

UserDefaults::~UserDefaults() {
    {
        // Leave the set first, so that a later writeHeldAtExit does not find a destroyed suite.
        std::lock_guard<std::mutex> lock(gBatchedMutex);
        batched().erase(this);
    }
    synchronizeHeld();
}

// Does not look at batches, because at exit it has to write although a batch is still open. With
// nothing held it does nothing, so repeated calls are harmless.
void UserDefaults::synchronizeHeld() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->held) return;
    impl_->held = false;
    impl_->save();
}

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (const auto& [k, v] : defaults) impl_->registered[k] = v;
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->load();
    if (const Value* v = find(impl_->stored, key)) return *v;
    if (const Value* v = find(impl_->registered, key)) return *v;
    return std::nullopt;
}

void UserDefaults::setObject(const std::string& key, const Value& value) {
    // Null means removal. This comes before the lock because removeObjectForKey takes the same
    // non-recursive mutex.
    if (value.isNull()) return removeObjectForKey(key);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Load before changing: the save writes the whole dictionary, so the file's other keys must be
    // in it.
    impl_->load();
    // The same value again changes nothing on disk: no write (most of a launch's settings).
    if (const Value* old = find(impl_->stored, key); old && *old == value) return;
    impl_->stored[key] = value;
    impl_->saveOrHold();
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->load();
    // An absent key erases nothing and causes no write. After a removal, a registered value for
    // the key shows through again.
    if (impl_->stored.erase(key)) impl_->saveOrHold();
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto v = objectForKey(key);
    return v && v->boolValue();
}
int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto v = objectForKey(key);
    return v ? v->integerValue() : 0;
}
double UserDefaults::doubleForKey(const std::string& key) const {
    auto v = objectForKey(key);
    return v ? v->doubleValue() : 0.0;
}
std::string UserDefaults::stringForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return {};
    if (v->asString()) return *v->asString();
    // An integer 42 reads as "42"; reals, bools and the other kinds give an empty string.
    if (v->asInteger()) return std::to_string(*v->asInteger());
    return {};
}
std::optional<Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (v && v->asDictionary()) return *v->asDictionary();
    return std::nullopt;
}
std::optional<Array> UserDefaults::arrayForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (v && v->asArray()) return *v->asArray();
    return std::nullopt;
}

Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->load();
    Dictionary out = impl_->registered;
    for (const auto& [k, v] : impl_->stored) out[k] = v;
    return out;
}

bool UserDefaults::synchronize() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Without this load, synchronize() on a suite not yet read would replace its file with an
    // empty dictionary.
    impl_->load();
    return impl_->saveOrHold();
}

UserDefaults::WriteBatch::WriteBatch(UserDefaults& defaults) : defaults_(defaults) {
    static const bool hooked = std::atexit(writeHeldAtExit) == 0;
    (void)hooked;
    {
        // Listed before the count goes up, so the exit handler can find the suite by the time its
        // writes are held.
        std::lock_guard<std::mutex> lock(gBatchedMutex);
        batched().insert(&defaults_);
    }
    std::lock_guard<std::mutex> lock(defaults_.impl_->mutex);
    ++defaults_.impl_->batches;
}

UserDefaults::WriteBatch::~WriteBatch() {
    {
        std::lock_guard<std::mutex> lock(defaults_.impl_->mutex);
        // With two nested batches the inner end takes the count from 2 to 1 and stops here; the
        // outer one reaches 0 and goes on to write. The scope releases the mutex that
        // synchronizeHeld takes again.
        if (--defaults_.impl_->batches > 0) return;
    }
    {
        std::lock_guard<std::mutex> lock(gBatchedMutex);
        batched().erase(&defaults_);
    }
    defaults_.synchronizeHeld();
}

const std::string& UserDefaults::suiteName() const { return impl_->suite; }
std::string UserDefaults::storePath() const { return impl_->path(); }

}  // namespace ns
