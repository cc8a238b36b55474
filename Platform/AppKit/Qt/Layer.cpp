/*
 * Keeps a tree of layers, tells change handlers when the picture alters and paints the tree with
 * QPainter. Setters store the model value and call changed(), which walks up the superlayers.
 * Timed animations write the final value at once and keep only their starting value, so the value
 * on screen is computed from the clock whenever render() runs. Rendering goes down the tree from
 * render() to renderContent(), with a detour through an offscreen picture in renderGroup() for
 * masks, blends and rasterized layers. Geometry and conversion methods use model values, while
 * painting uses the animated ones.
 */
#include "Platform/AppKit/Qt/Layer.h"

#include "Platform/Foundation/Clock.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/Foundation/MainQueue.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace ns {

namespace {

// Both matrices treat points as row vectors, so the entries carry over without transposing and the
// translation sits in row 3. Depth and perspective entries are dropped.
QTransform toQt(const Transform3D& t) {
    return QTransform(t.m[0][0], t.m[0][1], t.m[1][0], t.m[1][1], t.m[3][0], t.m[3][1]);
}

QRectF toQt(const Rect& r) { return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height); }
Rect fromQt(const QRectF& r) { return Rect(r.x(), r.y(), r.width(), r.height()); }

// The order is the layer itself first and the root last, which transformToRoot() relies on when it
// multiplies.
std::vector<const Layer*> chainToRoot(const Layer* layer) {
    std::vector<const Layer*> chain;
    for (auto l = layer; l; ) {
        chain.push_back(l);
        auto super = l->superlayer();
        l = super.get();
    }
    return chain;
}

// No value means QPainter has no such mode, and renderGroup() then blends the pixels through
// blendImageOnto().
std::optional<QPainter::CompositionMode> qtMode(LayerBlendMode mode) {
    switch (mode) {
    case LayerBlendMode::Normal: return QPainter::CompositionMode_SourceOver;
    case LayerBlendMode::Multiply: return QPainter::CompositionMode_Multiply;
    case LayerBlendMode::ColorBurn: return QPainter::CompositionMode_ColorBurn;
    case LayerBlendMode::Screen: return QPainter::CompositionMode_Screen;
    case LayerBlendMode::Overlay: return QPainter::CompositionMode_Overlay;
    case LayerBlendMode::SoftLight: return QPainter::CompositionMode_SoftLight;
    case LayerBlendMode::Darken: return QPainter::CompositionMode_Darken;
    case LayerBlendMode::HardLight: return QPainter::CompositionMode_HardLight;
    case LayerBlendMode::Lighten: return QPainter::CompositionMode_Lighten;
    case LayerBlendMode::Difference: return QPainter::CompositionMode_Difference;
    default: return std::nullopt;
    }
}

struct RGB { double r, g, b; };
double lum(RGB c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
// Pulls channels that left 0 to 1 back toward the luminance l, which keeps the luminance while
// giving up saturation. For example (1.2, 0.2, 0.2) has luminance 0.5, so the distances shrink by
// 0.5 / 0.7 and the result is about (1, 0.286, 0.286).
RGB clipColor(RGB c) {
    const double l = lum(c), n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
    if (n < 0.0) c = {l + (c.r - l) * l / (l - n), l + (c.g - l) * l / (l - n), l + (c.b - l) * l / (l - n)};
    if (x > 1.0) c = {l + (c.r - l) * (1 - l) / (x - l), l + (c.g - l) * (1 - l) / (x - l), l + (c.b - l) * (1 - l) / (x - l)};
    return c;
}
// Adding the same amount to each channel moves the luminance by exactly that amount, because the
// weights in lum() add up to 1. The sum may leave the valid range, hence the clipping.
RGB setLum(RGB c, double l) {
    const double d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}
double sat(RGB c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
// Stretches the channels so that the smallest becomes 0 and the largest becomes s, keeping the
// middle one in proportion. The pointers are sorted instead of the values, so each result lands in
// its own channel: (0.2, 0.6, 0.4) with s = 0.8 becomes (0, 0.8, 0.4). The middle channel must be
// computed before the other two are overwritten. A grey has no spread to divide by and becomes
// black.
RGB setSat(RGB c, double s) {
    double* v[3] = {&c.r, &c.g, &c.b};
    std::sort(v, v + 3, [](double* a, double* b) { return *a < *b; });
    if (*v[2] > *v[0]) {
        *v[1] = (*v[1] - *v[0]) * s / (*v[2] - *v[0]);
        *v[2] = s;
    } else {
        *v[1] = *v[2] = 0.0;
    }
    *v[0] = 0.0;
    return c;
}

// Takes the backdrop b and the source s as plain colours, with alpha already divided out. Hue
// takes the hue from the source but saturation and luminance from the backdrop; Color takes only
// the luminance from the backdrop. Modes without a case yield the source colour.
RGB blendPixel(RGB b, RGB s, LayerBlendMode mode) {
    switch (mode) {
    case LayerBlendMode::Subtract: return {std::max(b.r - s.r, 0.0), std::max(b.g - s.g, 0.0), std::max(b.b - s.b, 0.0)};
    case LayerBlendMode::Luminosity: return setLum(b, lum(s));
    case LayerBlendMode::Hue: return setLum(setSat(s, sat(b)), lum(b));
    case LayerBlendMode::Color: return setLum(s, lum(b));
    default: return s;
    }
}

}  // namespace

// Covers the area both images share, aligned at their top left corners. The backdrop may change
// its pixel format as a side effect, while the source is converted into a separate image.
void blendImageOnto(QImage& backdrop, const QImage& sourceIn, LayerBlendMode mode) {
    if (backdrop.format() != QImage::Format_ARGB32_Premultiplied)
        backdrop = backdrop.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage source = sourceIn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = std::min(backdrop.width(), source.width()), h = std::min(backdrop.height(), source.height());
    for (int y = 0; y < h; ++y) {
        auto* d = reinterpret_cast<QRgb*>(backdrop.scanLine(y));
        const auto* s = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const double as = qAlpha(s[x]) / 255.0;
            // A fully transparent source pixel leaves the backdrop as it is, and skipping it also
            // avoids dividing by zero below.
            if (as <= 0.0) continue;
            const double ab = qAlpha(d[x]) / 255.0;
            const RGB cs{qRed(s[x]) / 255.0 / as, qGreen(s[x]) / 255.0 / as, qBlue(s[x]) / 255.0 / as};
            RGB cb{0, 0, 0};
            if (ab > 0.0) cb = {qRed(d[x]) / 255.0 / ab, qGreen(d[x]) / 255.0 / ab, qBlue(d[x]) / 255.0 / ab};
            const RGB m = blendPixel(cb, cs, mode);
            // Premultiplied result of the separable compositing formula.
            auto channel = [&](double csv, double cbv, double mv) {
                // The three terms are source over empty backdrop, blended colour where both
                // overlap, and backdrop showing through. With as = 0.5, ab = 1, a blended value of
                // 0.5 and a backdrop of 0.9, the result is 0.25 + 0.45 = 0.7.
                const double v = as * (1 - ab) * csv + as * ab * mv + (1 - as) * ab * cbv;
                return std::clamp(int(std::lround(v * 255.0)), 0, 255);
            };
            const double ao = as + ab * (1 - as);
            const int a = std::clamp(int(std::lround(ao * 255.0)), 0, 255);
            // Colour and alpha are rounded separately, so each colour is capped at the alpha to
            // remain valid premultiplied data.
            d[x] = qRgba(std::min(channel(cs.r, cb.r, m.r), a), std::min(channel(cs.g, cb.g, m.g), a),
                         std::min(channel(cs.b, cb.b, m.b), a), a);
        }
    }
}

void Layer::setBounds(const Rect& bounds) {
    if (bounds == bounds_) return;
    const Size old = bounds_.size;
    bounds_ = bounds;
    // Adds the change in size to the child's frame and leaves its origin alone. If this layer
    // grows from 100 to 120 wide, a child 50 wide becomes 70 wide. setFrame() calls the child's
    // setBounds(), so the resize carries on down through its own autoresizing children.
    auto resize = [&](const std::shared_ptr<Layer>& s) {
        if (!s || !s->autoresizes_) return;
        Rect f = s->frame();
        f.size.width += bounds.size.width - old.width;
        f.size.height += bounds.size.height - old.height;
        s->setFrame(f);
    };
    for (auto& s : sublayers_) resize(s);
    resize(mask_);
    changed();
}

void Layer::setPosition(Point position) {
    if (position == position_) return;
    position_ = position;
    changed();
}

void Layer::setAnchorPoint(Point anchorPoint) {
    if (anchorPoint == anchorPoint_) return;
    anchorPoint_ = anchorPoint;
    changed();
}

void Layer::setTransform(const Transform3D& transform) {
    if (transform == transform_) return;
    transform_ = transform;
    changed();
}

// QTransform applies the left factor first: move the anchor to the origin, transform about it,
// then move it to the position. With bounds of 100 x 50 at (0, 0), a centred anchor, no transform
// and position (200, 100), the corner (0, 0) goes to (-50, -25) and then to (150, 75).
QTransform Layer::transformToSuperlayer() const {
    const QPointF anchor(bounds_.origin.x + anchorPoint_.x * bounds_.size.width,
                         bounds_.origin.y + anchorPoint_.y * bounds_.size.height);
    return QTransform::fromTranslate(-anchor.x(), -anchor.y()) * toQt(transform_) *
           QTransform::fromTranslate(position_.x, position_.y);
}

QTransform Layer::presentationToSuperlayer() const {
    const QPointF anchor(bounds_.origin.x + anchorPoint_.x * bounds_.size.width,
                         bounds_.origin.y + anchorPoint_.y * bounds_.size.height);
    const Point p = presentationPosition();
    return QTransform::fromTranslate(-anchor.x(), -anchor.y()) * toQt(presentationTransform()) *
           QTransform::fromTranslate(p.x, p.y);
}

// The root's own transform is included, so the result lies in the space around the root. This is
// what lets the conversion methods treat a null layer as that space.
QTransform Layer::transformToRoot() const {
    QTransform t;
    for (const Layer* l : chainToRoot(this)) t = t * l->transformToSuperlayer();
    return t;
}

Rect Layer::frame() const { return fromQt(transformToSuperlayer().mapRect(toQt(bounds_))); }

void Layer::setFrame(const Rect& frame) {
    // The lengths of the matrix's first two rows are the scales along x and y. At scale 2 a frame
    // 100 wide needs bounds 50 wide; with the frame's origin at x = 10 and a centred anchor, the
    // position becomes 60. A zero scale cannot be divided out, so the frame's size is then used
    // directly.
    const double sx = std::hypot(transform_.m[0][0], transform_.m[0][1]);
    const double sy = std::hypot(transform_.m[1][0], transform_.m[1][1]);
    Rect b = bounds_;
    b.size = {sx > 0 ? frame.size.width / sx : frame.size.width, sy > 0 ? frame.size.height / sy : frame.size.height};
    setBounds(b);
    setPosition({frame.origin.x + anchorPoint_.x * frame.size.width, frame.origin.y + anchorPoint_.y * frame.size.height});
}

void Layer::setContents(const QImage& contents) {
    contents_ = contents;
    changed();
}

void Layer::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    changed();
}

void Layer::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    changed();
}

void Layer::setMasksToBounds(bool masks) {
    if (masks == masksToBounds_) return;
    masksToBounds_ = masks;
    changed();
}

void Layer::setMask(const std::shared_ptr<Layer>& mask) {
    mask_ = mask;
    changed();
}

void Layer::setBlendMode(LayerBlendMode mode) {
    if (mode == blendMode_) return;
    blendMode_ = mode;
    changed();
}

void Layer::setMagnificationFilterNearest(bool nearest) {
    if (nearest == nearest_) return;
    nearest_ = nearest;
    changed();
}

void Layer::setShouldRasterize(bool rasterize) {
    if (rasterize == shouldRasterize_) return;
    shouldRasterize_ = rasterize;
    changed();
}

void Layer::setContentsScale(double scale) {
    // Written as a negated comparison so that NaN is refused along with zero and negative scales.
    if (scale == contentsScale_ || !(scale > 0)) return;
    contentsScale_ = scale;
    changed();
}

void Layer::setShadowColor(QColor color) {
    if (color == shadowColor_) return;
    shadowColor_ = color;
    changed();
}

void Layer::setShadowOpacity(double opacity) {
    if (opacity == shadowOpacity_) return;
    shadowOpacity_ = opacity;
    changed();
}

void Layer::setShadowRadius(double radius) {
    if (radius == shadowRadius_) return;
    shadowRadius_ = radius;
    changed();
}

void Layer::setShadowOffset(Size offset) {
    if (offset == shadowOffset_) return;
    shadowOffset_ = offset;
    changed();
}

void Layer::setShadowPath(const std::optional<Rect>& path) {
    if (path == shadowPath_) return;
    shadowPath_ = path;
    changed();
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) { insertSublayer(layer, sublayers_.size()); }

// Moves the layer here from wherever it was, since a layer has one superlayer at a time. This
// layer must be held by a shared_ptr, otherwise weak_from_this() is empty and the child gets no
// link upwards.
void Layer::insertSublayer(const std::shared_ptr<Layer>& layer, std::size_t index) {
    if (!layer || layer.get() == this) return;
    layer->removeFromSuperlayer();
    // The limit is applied after the removal, which shortens this very list when the layer was
    // already a child here.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + std::ptrdiff_t(index), layer);
    layer->superlayer_ = weak_from_this();
    changed();
}

void Layer::insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer* sibling) {
    // A sibling that is not found gives the end position, which puts the layer on top.
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](const auto& s) { return s.get() == sibling; });
    insertSublayer(layer, std::size_t(it - sublayers_.begin()));
}

void Layer::removeFromSuperlayer() {
    auto super = superlayer_.lock();
    if (!super) return;
    // Holds a reference across the erase, because the superlayer's list may own the last one and
    // this object must outlive the rest of the method.
    auto self = shared_from_this();
    auto& subs = super->sublayers_;
    subs.erase(std::remove(subs.begin(), subs.end(), self), subs.end());
    superlayer_.reset();
    super->changed();
}

Point Layer::convertPointToLayer(Point p, const Layer* layer) const {
    QPointF q = transformToRoot().map(QPointF(p.x, p.y));
    if (layer) q = layer->transformToRoot().inverted().map(q);
    return {q.x(), q.y()};
}

Point Layer::convertPointFromLayer(Point p, const Layer* layer) const {
    QPointF q(p.x, p.y);
    if (layer) q = layer->transformToRoot().map(q);
    q = transformToRoot().inverted().map(q);
    return {q.x(), q.y()};
}

Rect Layer::convertRectToLayer(const Rect& r, const Layer* layer) const {
    QTransform t = transformToRoot();
    // Goes up to the root's outer space and down into the other layer as one matrix. Mapping a
    // rectangle yields its bounding box, so a rotation between the layers enlarges it.
    if (layer) t = t * layer->transformToRoot().inverted();
    return fromQt(t.mapRect(toQt(r)));
}

Rect Layer::convertRectFromLayer(const Rect& r, const Layer* layer) const {
    QTransform t;
    if (layer) t = layer->transformToRoot();
    t = t * transformToRoot().inverted();
    return fromQt(t.mapRect(toQt(r)));
}

void Layer::setNeedsDisplay() { setNeedsDisplayInRect(bounds_); }

void Layer::setNeedsDisplayInRect(const Rect& rect) {
    needsDisplay_ = true;
    // A later request replaces the earlier rectangle instead of joining it. display() redraws the
    // whole backing regardless.
    dirtyRect_ = rect;
    changed();
}

void Layer::display() {
    // Cleared before drawing, so that a request made from within drawInContext() stays pending for
    // the next round.
    needsDisplay_ = false;
    ++displayCount_;
    // Rounded up so that a fractional edge still gets a pixel: 10.2 units at scale 2 need 21
    // pixels.
    const int w = int(std::ceil(bounds_.size.width * contentsScale_));
    const int h = int(std::ceil(bounds_.size.height * contentsScale_));
    if (w <= 0 || h <= 0) {
        setContents({});
        return;
    }
    QImage backing(w, h, QImage::Format_ARGB32_Premultiplied);
    backing.fill(Qt::transparent);
    {
        QPainter p(&backing);
        // The backing's first row is the top of the layer.
        p.translate(0, h);
        p.scale(contentsScale_, -contentsScale_);
        p.translate(-bounds_.origin.x, -bounds_.origin.y);
        // The inner scope ends the painter before the backing is handed to setContents().
        drawInContext(p);
    }
    setContents(backing);
}

void Layer::drawInContext(QPainter&) {}

void Layer::addAnimation(const std::string& key) {
    if (std::find(animationKeys_.begin(), animationKeys_.end(), key) == animationKeys_.end()) animationKeys_.push_back(key);
}

void Layer::removeAnimationForKey(const std::string& key) {
    // A timed animation needs its timer cancelled and its completion called, so it goes through
    // finishAnimation(); a key that was merely recorded is just dropped.
    if (std::any_of(animations_.begin(), animations_.end(), [&](const Animation& a) { return a.key == key; }))
        return finishAnimation(key, false);
    animationKeys_.erase(std::remove(animationKeys_.begin(), animationKeys_.end(), key), animationKeys_.end());
}

const Layer::Animation* Layer::runningAnimation(bool position) const {
    // Searches from the newest, so when several animations with different keys drive the same
    // property, the one started last decides the picture. The returned pointer is good only until
    // the list of animations changes.
    for (auto it = animations_.rbegin(); it != animations_.rend(); ++it)
        if (it->isPosition == position) return &*it;
    return nullptr;
}

Point Layer::presentationPosition() const {
    const Animation* a = runningAnimation(true);
    if (!a || !(a->duration > 0)) return position_;
    // The clamp holds the end value when the timer fires late. Halfway through a linear move from
    // 0 to 100 the result is 50. The target is the current position_, so setting the position
    // meanwhile redirects the running move.
    const double t = timingProgress(a->timing, std::clamp((ns::now() - a->begin) / a->duration, 0.0, 1.0));
    return {a->fromPosition.x + (position_.x - a->fromPosition.x) * t,
            a->fromPosition.y + (position_.y - a->fromPosition.y) * t};
}

Transform3D Layer::presentationTransform() const {
    const Animation* a = runningAnimation(false);
    if (!a || !(a->duration > 0)) return transform_;
    const double t = timingProgress(a->timing, std::clamp((ns::now() - a->begin) / a->duration, 0.0, 1.0));
    Transform3D r;
    // Each matrix entry is interpolated on its own, without splitting the transform into rotation
    // and scale.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a->fromTransform.m[i][j] + (transform_.m[i][j] - a->fromTransform.m[i][j]) * t;
    return r;
}

double Layer::timingProgress(AnimationTiming timing, double t) {
    t = std::clamp(t, 0.0, 1.0);
    if (timing == AnimationTiming::Linear) return t;
    // Cubic Bézier from (0, 0) to (1, 1) with control points (0.25, 0.1) and (0.25, 1): find the
    // curve parameter whose x is t (x grows monotonically), then its y.
    auto bezier = [](double s, double p1, double p2) {
        const double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    // Forty halvings narrow the interval far below anything visible. For t = 0.5 the parameter
    // settles near 0.7, which gives a progress of about 0.8.
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (bezier(s, 0.25, 0.25) < t)
            lo = s;
        else
            hi = s;
    }
    return bezier(s, 0.1, 1.0);
}

void Layer::animatePosition(Point to, double duration, AnimationCompletion completion, const std::string& key,
                            std::optional<Point> from, AnimationTiming timing) {
    Animation a;
    a.timing = timing;
    a.key = key;
    a.isPosition = true;
    // Must be read before position_ is overwritten and before startAnimation() ends an animation
    // with the same key, so that a replacement continues from where the picture is now.
    a.fromPosition = from ? *from : presentationPosition();
    a.duration = duration;
    a.completion = std::move(completion);
    position_ = to;
    startAnimation(std::move(a));
}

void Layer::animateTransform(const Transform3D& to, double duration, AnimationCompletion completion,
                             const std::string& key, std::optional<Transform3D> from, AnimationTiming timing) {
    Animation a;
    a.timing = timing;
    a.key = key;
    a.isPosition = false;
    a.fromTransform = from ? *from : presentationTransform();
    a.duration = duration;
    a.completion = std::move(completion);
    transform_ = to;
    startAnimation(std::move(a));
}

void Layer::startAnimation(Animation a) {
    // The old animation under this key has to go first, as its timer finds animations by key and
    // would otherwise end the new one early.
    if (std::any_of(animations_.begin(), animations_.end(), [&](const Animation& r) { return r.key == a.key; }))
        finishAnimation(a.key, false);
    a.begin = ns::now();
    // The weak pointer keeps a waiting timer from extending the layer's life.
    std::weak_ptr<Layer> weak = weak_from_this();
    const std::string key = a.key;
    a.performId = ns::RunLoop::main().perform(
        [weak, key] {
            if (auto self = weak.lock()) self->finishAnimation(key, true);
        },
        std::max(a.duration, 0.0));
    animations_.push_back(std::move(a));
    addAnimation(key);
    changed();
}

void Layer::finishAnimation(const std::string& key, bool finished) {
    auto it = std::find_if(animations_.begin(), animations_.end(), [&](const Animation& a) { return a.key == key; });
    if (it == animations_.end()) return;
    // Taken out of the list before any outside code runs, because a change handler may start or
    // remove animations and so invalidate the iterator.
    Animation a = std::move(*it);
    animations_.erase(it);
    // When finished is true the call comes from the timer itself, so there is nothing left to
    // cancel.
    if (!finished) ns::RunLoop::main().cancelPerform(a.performId);
    animationKeys_.erase(std::remove(animationKeys_.begin(), animationKeys_.end(), key), animationKeys_.end());
    changed();
    if (a.completion) {
        // Completions always arrive on the main run loop, never inside the caller's change.
        ns::MainQueue::async([completion = std::move(a.completion), finished] { completion(finished); });
    }
}

void Layer::changed() {
    // Runs the handler of each layer on the way up that has one, beginning with this layer.
    for (const Layer* l = this; l; ) {
        if (l->changeHandler_) l->changeHandler_();
        auto super = l->superlayer();
        if (!super) break;
        l = super.get();
    }
}

void Layer::renderContent(QPainter& painter) const {
    // Comes before the clip below, so a layer that masks to its bounds still shows a shadow
    // outside them.
    if (shadowPath_ && shadowOpacity_ > 0) {
        QColor c = shadowColor_;
        c.setAlphaF(float(c.alphaF() * std::clamp(shadowOpacity_, 0.0, 1.0)));
        painter.fillRect(toQt(shadowPath_->offsetBy(shadowOffset_.width, shadowOffset_.height)), c);
    }
    // Stays in force for the sublayers too, and is undone by the restore() in render() or by the
    // end of the group's painter.
    if (masksToBounds_) painter.setClipRect(toQt(bounds_), Qt::IntersectClip);
    if (!contents_.isNull() && bounds_.size.width > 0 && bounds_.size.height > 0) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !nearest_);
        // The painter's y axis points up but image rows run downwards, so the origin moves to the
        // top edge and the axis is flipped for the image alone.
        painter.translate(bounds_.origin.x, bounds_.origin.y + bounds_.size.height);
        painter.scale(1, -1);
        painter.drawImage(QRectF(0, 0, bounds_.size.width, bounds_.size.height), contents_);
        painter.restore();
    }
    renderDirect(painter);
    for (const auto& s : sublayers_) s->render(painter);
}

// Paints the subtree into a transparent picture as large as the target, using the same device
// transform, so that the picture, mask and backdrop match pixel for pixel. The mask is then
// applied and the result goes onto the target in one step, which lets the blend mode act on the
// subtree as a whole.
void Layer::renderGroup(QPainter& painter) const {
    auto* target = dynamic_cast<QImage*>(painter.device());
    const QSize size(painter.device()->width(), painter.device()->height());
    QImage group(size, QImage::Format_ARGB32_Premultiplied);
    group.fill(Qt::transparent);
    const QTransform device = painter.combinedTransform();
    {
        QPainter g(&group);
        g.setTransform(device);
        // The accumulated opacity is used up here, which is why the painter is set back to 1
        // before the group is drawn; otherwise it would count twice.
        g.setOpacity(painter.opacity());
        renderContent(g);
    }
    if (mask_) {
        QImage maskImage(size, QImage::Format_ARGB32_Premultiplied);
        maskImage.fill(Qt::transparent);
        {
            QPainter m(&maskImage);
            m.setTransform(device);
            mask_->render(m);
        }
        QPainter g(&group);
        // Multiplies the group by the mask's alpha, so whatever the mask leaves transparent
        // disappears.
        g.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        g.drawImage(0, 0, maskImage);
    }
    painter.save();
    painter.resetTransform();
    painter.setOpacity(1.0);
    if (auto mode = qtMode(blendMode_)) {
        painter.setCompositionMode(*mode);
        painter.drawImage(0, 0, group);
    } else if (target) {
        QImage backdrop = target->copy();
        blendImageOnto(backdrop, group, blendMode_);
        // The blended copy already contains the target's old pixels, so it has to replace them
        // rather than be composited over them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setClipping(false);
        painter.drawImage(0, 0, backdrop);
    } else {
        // The target's pixels cannot be read here, so the group is drawn with the painter's
        // current mode in place of the layer's blend.
        painter.drawImage(0, 0, group);
    }
    painter.restore();
}

void Layer::render(QPainter& painter) const {
    if (hidden_ || opacity_ <= 0.0) return;
    painter.save();
    // Combines with the transform already set, so the painter must arrive in the superlayer's
    // coordinates. Opacity multiplies down the tree in the same way: 0.5 inside 0.5 paints at
    // 0.25.
    painter.setTransform(presentationToSuperlayer(), true);
    painter.setOpacity(painter.opacity() * opacity_);
    if (mask_ || blendMode_ != LayerBlendMode::Normal || shouldRasterize_)
        renderGroup(painter);
    else
        renderContent(painter);
    painter.restore();
}

}  // namespace ns
