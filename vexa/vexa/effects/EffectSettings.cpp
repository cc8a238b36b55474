/*
 * Hides a Boost property tree behind a class whose header needs no Boost. Copies are deep, so two
 * settings objects never share a tree.
 */
#include <vexa/effects/EffectSettings.h>

#include <vexa/effects/EffectSettingsTree.h>

namespace vexa {

struct EffectSettings::Tree {
    boost::property_tree::ptree tree;
};

EffectSettings::EffectSettings() : tree_(std::make_unique<Tree>()) {}
EffectSettings::EffectSettings(const EffectSettings& other) : tree_(std::make_unique<Tree>(*other.tree_)) {}
EffectSettings& EffectSettings::operator=(const EffectSettings& other) {
    // Only the contents are replaced, so a reference obtained earlier through
    // EffectSettingsTree::of still refers to this object's tree.
    if (this != &other) tree_->tree = other.tree_->tree;
    return *this;
}
EffectSettings::~EffectSettings() = default;

template <typename T>
T EffectSettings::get(const std::string& key, const T& fallback) const {
    return tree_->tree.get<T>(key, fallback);
}

bool EffectSettings::empty() const { return tree_->tree.empty(); }

const boost::property_tree::ptree& EffectSettingsTree::of(const EffectSettings& settings) { return settings.tree_->tree; }
boost::property_tree::ptree& EffectSettingsTree::of(EffectSettings& settings) { return settings.tree_->tree; }

#define VX_EFFECT_SETTINGS_INSTANTIATE(T) template T EffectSettings::get<T>(const std::string&, const T&) const;
// The body of get is visible only here, so a type outside this list would compile in callers but
// fail to link.
VX_EFFECT_SETTINGS_TYPES(VX_EFFECT_SETTINGS_INSTANTIATE)
#undef VX_EFFECT_SETTINGS_INSTANTIATE

}  // namespace vexa
