#pragma once

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/Qt/Transform3D.h"
#include "Platform/Foundation/Geometry.h"

namespace ns {

// How a layer's picture meets what lies below it. The first ten are QPainter's own; the last
// four are blended here, which needs the target to be a raster image.
enum class LayerBlendMode {
    Normal, Multiply, ColorBurn, Screen, Overlay, SoftLight, Darken, HardLight, Lighten, Difference,
    Subtract, Luminosity, Hue, Color
};

// One node of the canvas's layer tree, after the platform's layer model: y grows upwards, a
// layer sits in its superlayer at `position`, which is where its anchor point (in unit
// coordinates of its bounds) lands after the transform. Changes apply at once (no implicit
// animation). Drawn with QPainter from the root by render().
class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer() = default;
    virtual ~Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    Rect bounds() const { return bounds_; }
    virtual void setBounds(const Rect& bounds);
    Point position() const { return position_; }
    void setPosition(Point position);
    Point anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(Point anchorPoint);
    const Transform3D& transform() const { return transform_; }
    void setTransform(const Transform3D& transform);
    // The bounding box of the transformed bounds in the superlayer. Setting it sizes the bounds
    // through the transform's scale and moves the position.
    Rect frame() const;
    void setFrame(const Rect& frame);

    const QImage& contents() const { return contents_; }
    void setContents(const QImage& contents);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    double opacity() const { return opacity_; }
    void setOpacity(double opacity);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    // Only the mask's alpha counts; it lies in this layer's coordinates.
    const std::shared_ptr<Layer>& mask() const { return mask_; }
    void setMask(const std::shared_ptr<Layer>& mask);
    LayerBlendMode blendMode() const { return blendMode_; }
    void setBlendMode(LayerBlendMode mode);
    bool magnificationFilterNearest() const { return nearest_; }
    void setMagnificationFilterNearest(bool nearest);
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale);
    // A shadow is drawn only with a path (a rectangle in this layer's coordinates), under the
    // layer at the offset; its radius is kept but not blurred.
    QColor shadowColor() const { return shadowColor_; }
    void setShadowColor(QColor color);
    double shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(double opacity);
    double shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(double radius);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset);
    const std::optional<Rect>& shadowPath() const { return shadowPath_; }
    void setShadowPath(const std::optional<Rect>& path);

    // Draws the layer and its subtree into a raster picture first, then that picture onto the
    // target: blends inside it then meet a raster backdrop also on targets that are not images.
    bool shouldRasterize() const { return shouldRasterize_; }
    void setShouldRasterize(bool rasterize);

    // Widths and heights follow the superlayer's bounds when it resizes.
    bool autoresizesWithSuperlayer() const { return autoresizes_; }
    void setAutoresizesWithSuperlayer(bool autoresizes) { autoresizes_ = autoresizes; }

    // Tree.
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    std::shared_ptr<Layer> superlayer() const { return superlayer_.lock(); }
    void addSublayer(const std::shared_ptr<Layer>& layer);
    void insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index);
    void insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer* sibling);
    void removeFromSuperlayer();

    // Between the coordinates of two layers of one tree (null: the root's superlayer space).
    Point convertPointToLayer(Point p, const Layer* layer) const;
    Point convertPointFromLayer(Point p, const Layer* layer) const;
    Rect convertRectToLayer(const Rect& r, const Layer* layer) const;
    Rect convertRectFromLayer(const Rect& r, const Layer* layer) const;
    // From this layer's coordinates into its superlayer's.
    QTransform transformToSuperlayer() const;
    QTransform transformToRoot() const;

    // Drawing: display() draws drawInContext() into a fresh backing that becomes the contents.
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const Rect& rect);
    bool needsDisplay() const { return needsDisplay_; }
    const Rect& lastDirtyRect() const { return dirtyRect_; }
    void display();
    void displayIfNeeded() { if (needsDisplay_) display(); }
    int displayCount() const { return displayCount_; }
    // Painter in this layer's coordinates (y up).
    virtual void drawInContext(QPainter& painter);
    // Draws this layer and its subtree; the painter maps the superlayer's coordinates. The target
    // must be a QImage for the blends QPainter lacks.
    void render(QPainter& painter) const;

    // Running animations by key. addAnimation() alone only records a key, which stays until it
    // is removed; the two below also animate and end themselves.
    const std::vector<std::string>& animationKeys() const { return animationKeys_; }
    virtual void addAnimation(const std::string& key);
    // Removing a running animation ends it unfinished: its completion gets false.
    void removeAnimationForKey(const std::string& key);
    // Explicit animations on the main queue's clock: the model value becomes `to` at once; the
    // picture goes there from the value on screen over the duration, linearly. The completion
    // runs on the main run loop when the animation ends (true) or is removed or replaced (false).
    using AnimationCompletion = std::function<void(bool finished)>;
    // With `from` the picture starts there instead (the value was already set without animation).
    // The default timing eases in and out like the platform's (a cubic curve through
    // (0.25, 0.1) and (0.25, 1)).
    enum class AnimationTiming { Linear, Default };
    void animatePosition(Point to, double duration, AnimationCompletion completion = {},
                         const std::string& key = "position", std::optional<Point> from = std::nullopt,
                         AnimationTiming timing = AnimationTiming::Linear);
    void animateTransform(const Transform3D& to, double duration, AnimationCompletion completion = {},
                          const std::string& key = "transform", std::optional<Transform3D> from = std::nullopt,
                          AnimationTiming timing = AnimationTiming::Linear);
    // The share of the way done at a share of the time.
    static double timingProgress(AnimationTiming timing, double time);
    // The values on screen now.
    Point presentationPosition() const;
    Transform3D presentationTransform() const;

    // Called on the root after any change that alters the picture.
    void setChangeHandler(std::function<void()> handler) { changeHandler_ = std::move(handler); }

protected:
    void changed();
    virtual bool hasOwnDrawing() const { return false; }
    // Drawing of its own at render time, over the contents and under the sublayers; the painter
    // maps this layer's coordinates.
    virtual void renderDirect(QPainter&) const {}

private:
    void renderContent(QPainter& painter) const;
    void renderGroup(QPainter& painter) const;

    Rect bounds_;
    Point position_;
    Point anchorPoint_{0.5, 0.5};
    Transform3D transform_;
    QImage contents_;
    bool hidden_ = false;
    double opacity_ = 1.0;
    bool masksToBounds_ = false;
    std::shared_ptr<Layer> mask_;
    LayerBlendMode blendMode_ = LayerBlendMode::Normal;
    bool nearest_ = false;
    bool shouldRasterize_ = false;
    double contentsScale_ = 1.0;
    bool autoresizes_ = false;
    QColor shadowColor_ = Qt::black;
    double shadowOpacity_ = 0.0;
    double shadowRadius_ = 3.0;
    Size shadowOffset_{0, -3};
    std::optional<Rect> shadowPath_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::weak_ptr<Layer> superlayer_;
    bool needsDisplay_ = false;
    Rect dirtyRect_;
    int displayCount_ = 0;
    std::function<void()> changeHandler_;
    std::vector<std::string> animationKeys_;

    struct Animation {
        std::string key;
        bool isPosition = true;
        Point fromPosition;
        Transform3D fromTransform;
        double begin = 0.0;
        double duration = 0.0;
        AnimationTiming timing = AnimationTiming::Linear;
        uint64_t performId = 0;
        AnimationCompletion completion;
    };
    void startAnimation(Animation animation);
    void finishAnimation(const std::string& key, bool finished);
    const Animation* runningAnimation(bool position) const;
    std::vector<Animation> animations_;
    QTransform presentationToSuperlayer() const;
};

// Blends `source` (premultiplied ARGB, device-sized) onto `backdrop` in place.
void blendImageOnto(QImage& backdrop, const QImage& source, LayerBlendMode mode);

}  // namespace ns
