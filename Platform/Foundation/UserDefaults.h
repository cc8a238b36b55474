#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace ns {

// Settings by key: values set here are kept in a property list under $XDG_CONFIG_HOME (read on
// first use, written at once on every change that changes something, or once at the end of a
// WriteBatch); registered values answer keys never set and are not stored. Thread-safe.
class UserDefaults {
public:
    // The application's own suite ("CorvaneHDR" unless renamed before first use).
    static UserDefaults& standardUserDefaults();
    static void setStandardSuiteName(const std::string& name);

    // A named suite (an application group's shared settings). A name that is not one plain file
    // name gives a suite that keeps its values in memory only.
    explicit UserDefaults(std::string suiteName);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    void registerDefaults(const Dictionary& defaults);

    std::optional<Value> objectForKey(const std::string& key) const;
    void setObject(const std::string& key, const Value& value);
    void removeObjectForKey(const std::string& key);

    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;
    std::optional<Dictionary> dictionaryForKey(const std::string& key) const;
    std::optional<Array> arrayForKey(const std::string& key) const;
    void setBool(const std::string& key, bool v) { setObject(key, Value(v)); }
    void setInteger(const std::string& key, int64_t v) { setObject(key, Value(v)); }
    void setDouble(const std::string& key, double v) { setObject(key, Value(v)); }
    void setString(const std::string& key, const std::string& v) { setObject(key, Value(v)); }

    // Registered values overlaid by the stored ones.
    Dictionary dictionaryRepresentation() const;
    // Writes the stored values again; false when the file cannot be written. Inside a WriteBatch
    // the write waits for the batch's end.
    bool synchronize();

    // While one lives, the suite's changes and synchronize() calls are held back and written
    // once, as the outermost batch ends: a launch that sets a handful of keys, each followed by
    // synchronize(), writes the file once rather than once a call.
    class WriteBatch {
    public:
        explicit WriteBatch(UserDefaults& defaults);
        ~WriteBatch();
        WriteBatch(const WriteBatch&) = delete;
        WriteBatch& operator=(const WriteBatch&) = delete;

    private:
        UserDefaults& defaults_;
    };
    const std::string& suiteName() const;
    // Where the stored values live (empty for an in-memory suite).
    std::string storePath() const;

    // Writes what a batch held back, if anything.
    void synchronizeHeld();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ns
