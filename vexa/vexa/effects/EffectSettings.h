#pragma once

#include <memory>
#include <string>

namespace vexa {

// An effect's merged settings (the tuning tree, its section for the effect and the effect's own
// file), rebuilt by every Effect::readSettings. Keys are dotted paths. The tree behind it is
// reached through EffectSettingsTree.h by the code that builds or walks it.
class EffectSettings {
public:
    EffectSettings();
    EffectSettings(const EffectSettings& other);
    EffectSettings& operator=(const EffectSettings& other);
    ~EffectSettings();

    // The value at `key` read as a T; `fallback` when the key is absent or its text is not a T.
    // T is bool, a standard integer type, float, double or std::string.
    template <typename T>
    T get(const std::string& key, const T& fallback) const;
    std::string get(const std::string& key, const char* fallback) const { return get<std::string>(key, fallback); }
    bool empty() const;

private:
    friend struct EffectSettingsTree;
    struct Tree;
    std::unique_ptr<Tree> tree_;
};

// The value types of get, listed once for the declarations here and the instantiations.
#define VX_EFFECT_SETTINGS_TYPES(X) \
    X(bool) X(short) X(unsigned short) X(int) X(unsigned) X(long) X(unsigned long) X(long long) \
    X(unsigned long long) X(float) X(double) X(std::string)

#define VX_EFFECT_SETTINGS_EXTERN(T) extern template T EffectSettings::get<T>(const std::string&, const T&) const;
VX_EFFECT_SETTINGS_TYPES(VX_EFFECT_SETTINGS_EXTERN)
#undef VX_EFFECT_SETTINGS_EXTERN

}  // namespace vexa
