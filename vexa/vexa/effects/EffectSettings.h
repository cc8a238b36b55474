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

#define VX_EFFECT_SETTINGS_TYPE(T) extern template T EffectSettings::get<T>(const std::string&, const T&) const;
VX_EFFECT_SETTINGS_TYPE(bool)
VX_EFFECT_SETTINGS_TYPE(short)
VX_EFFECT_SETTINGS_TYPE(unsigned short)
VX_EFFECT_SETTINGS_TYPE(int)
VX_EFFECT_SETTINGS_TYPE(unsigned)
VX_EFFECT_SETTINGS_TYPE(long)
VX_EFFECT_SETTINGS_TYPE(unsigned long)
VX_EFFECT_SETTINGS_TYPE(long long)
VX_EFFECT_SETTINGS_TYPE(unsigned long long)
VX_EFFECT_SETTINGS_TYPE(float)
VX_EFFECT_SETTINGS_TYPE(double)
VX_EFFECT_SETTINGS_TYPE(std::string)
#undef VX_EFFECT_SETTINGS_TYPE

}  // namespace vexa
