#pragma once

#include <functional>

#include "Classes/Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXRestrictedBoundsLayer.h"

// An image layer of the canvas: the layer it turns in and the view's root above that.
class VXAbstractImageLayer : public VXRestrictedBoundsLayer {
public:
    std::shared_ptr<ns::Layer> rotatingLayer() const { return superlayer(); }
    std::shared_ptr<ns::Layer> viewLayer() const {
        auto r = rotatingLayer();
        return r ? r->superlayer() : nullptr;
    }
};

// An image layer that tells an observer of "animationKeys" before and after an animation is
// added, so that the view learns when one starts.
class VXTiledLayer : public VXAbstractImageLayer {
public:
    static double fadeDuration() { return 0.0; }
    void addAnimation(const std::string& key) override;
    // Called with the key path and whether the change is about to happen (true) or done.
    void setAnimationKeysObserver(std::function<void(const std::string& keyPath, bool prior)> observer) {
        observer_ = std::move(observer);
    }
    // Who draws the layer's picture when it is displayed (the view, for a synchronous redraw).
    using DrawDelegate = std::function<void(VXTiledLayer& layer, QPainter& painter)>;
    void setDrawDelegate(DrawDelegate delegate) { drawDelegate_ = std::move(delegate); }
    bool hasDrawDelegate() const { return bool(drawDelegate_); }
    void drawInContext(QPainter& painter) override {
        if (drawDelegate_) drawDelegate_(*this, painter);
    }

private:
    std::function<void(const std::string&, bool)> observer_;
    DrawDelegate drawDelegate_;
};
