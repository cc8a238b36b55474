#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/Value.h"

namespace ns {
class UserDefaults;
}

// Values that must not lie in the clear among the settings (tokens, secrets, an account's
// e-mail address): a property list of their own, "<suite>/SecureStore.plist" under the user's
// config folder, in a folder of mode 0700 and a file of mode 0600 that is replaced whole on each
// change. A value still found under its key in the plain settings of the target (written by an
// older build) is moved in on first read and deleted there. Nothing of a value is ever logged.
// Each call reads or writes the file, so every store made on the same target sees the same
// values; thread-safe.
class VXSecureStore {
public:
    // initWithTarget:
    explicit VXSecureStore(ns::UserDefaults& target);

    // secureObjectForKey:
    std::optional<ns::Value> secureObjectForKey(const std::string& key);
    std::string secureStringForKey(const std::string& key);
    // secureSetObject:forKey:; an empty value removes the key.
    bool secureSetObject(const std::optional<ns::Value>& value, const std::string& key);
    bool secureRemoveObjectForKey(const std::string& key) { return secureSetObject(std::nullopt, key); }

    // Where the values of this target are kept.
    std::string storePath() const { return path_; }

private:
    ns::UserDefaults& target_;
    std::string path_;
};
