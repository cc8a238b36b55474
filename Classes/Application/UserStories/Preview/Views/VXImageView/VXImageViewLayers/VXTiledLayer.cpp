/*
 * Hands the animation to the base class between a prior and a done call, both skipped while no
 * observer is set.
 */
#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXTiledLayer.h"

void VXTiledLayer::addAnimation(const std::string& key) {
    if (observer_) observer_("animationKeys", true);
    VXAbstractImageLayer::addAnimation(key);
    if (observer_) observer_("animationKeys", false);
}
