/*
 * Resamples a picture through a lens and perspective model, working backwards from each output
 * pixel to the place in the source it comes from. processImage turns the sliders and the camera's
 * lens data into a LensGeometryChain, then per pixel undoes the view, runs the chain, splits the
 * position into red, green and blue, samples them, and applies vignetting gain. Positions stay in
 * full-resolution pixels until sampling, where they are scaled to the source in use. The object
 * keeps two things between calls: the base image, which must be set before a run to be used in it,
 * and the coverage mask that run leaves behind.
 */
#include <vexa/lens_effects/LensCorrectionEffect.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>

#include <vexa/core/Diagnostics.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/model/ImageMetadata.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/imaging/Resample.h>
#include <vexa/imaging/SampledCurve.h>
#include <vexa/imaging/ZazePixels.h>
#include <vexa/lens/EmbeddedLensProfile.h>
#include <vexa/lens/LensDefringe.h>
#include <vexa/lens/LensGeometry.h>
#include <vexa/lens/LensMapper.h>

namespace vexa {

namespace {

constexpr float kMaxTilt = 0.261799395f;  // pi / 12
constexpr float kUncovered = 0.2f;

// A name missing from the list reads as 0, the same as a slider left at rest, so the names passed
// here must match those in description() exactly.
float valueOf(const std::vector<Parameter>& list, const char* name) {
    const Parameter* p = Effect::Parameters::get(list, name);
    return p ? p->value : 0.0f;
}

// A failed detection corrects nothing.
template <typename T>
T waitFor(const std::shared_ptr<IFuture<T>>& future, T fallback) {
    try {
        // get() waits for the detection to finish, so the calling thread can block here.
        // Exceptions not derived from std::exception still pass through.
        return future->get();
    } catch (const std::exception& e) {
        writeDiagnostic(e.what());
        return fallback;
    }
}

// Beyond pi / 12 a tilt is held there and enlarges the picture instead.
float extraScale(float angle) {
    const float a = std::fabs(angle);
    // The factor is 12 / pi, so the enlargement starts at exactly 1 where the tilt stops and grows
    // without a jump: an angle of pi / 6 gives 1 + (pi / 12) * (12 / pi) = 2.
    return a >= kMaxTilt ? 1.0f + (a - kMaxTilt) * 3.8197186f : 1.0f;
}

}  // namespace

const EffectDescription& LensCorrectionEffect::description() {
    static const EffectDescription d{LensCorrectionEffectID,
                                     1,
                                     {{"DefringeOn", 0, 100, 0, true},
                                      {"ChromaticAberrationOn", 0, 100, 0, true},
                                      {"AutoLensCorrectionOn", 0, 100, 0, true},
                                      {"ChromaticAberrationR", -100, 100, 0},
                                      {"ChromaticAberrationB", -100, 100, 0},
                                      {"Fisheye", -100, 100, 0},
                                      {"Distortion", -100, 100, 0},
                                      {"Fisheye1", -100, 100, 0, true},
                                      {"Fisheye2", -100, 100, 0, true},
                                      {"Vertical", -100, 100, 0},
                                      {"Horizontal", -100, 100, 0},
                                      {"Rotate", -100, 100, 0},
                                      {"Scale", -100, 100, 0},
                                      {"Aspect", -100, 100, 0},
                                      {"OffsetX", -100, 100, 0},
                                      {"OffsetY", -100, 100, 0},
                                      {"Vignette", 0, 200, 0},
                                      {"Vignette Midpoint", -100, 100, 0}},
                                     // Its look on the sweep's pictures: up to 1.92 times the input's top, 1.6 % specks.
                                     OutputBound{.headroom = 2.15f, .specks = 0.025f,
                                                 .placeSliders = {"Fisheye", "Distortion", "Vertical", "Horizontal",
                                                                  "Rotate", "Scale", "Aspect", "OffsetX", "OffsetY",
                                                                  "Vignette Midpoint"}}};
    return d;
}

void LensCorrectionEffect::setBaseImage(ImageDataPtrConst image) {
    baseImage = std::move(image);
    // The source pixels change although no parameter does, so the earlier result has to be marked
    // stale by hand.
    setNeedRecompute(true);
}

Rect LensCorrectionEffect::transformImageViewRect(const Rect& r) const {
    const ImageTransformSettings* view = additionalSettings ? additionalSettings->transformSettings.get() : nullptr;
    if (!view || view->crop == CropDescriptionNone) return r;
    // Only the origin comes from the crop; the size stays that of r.
    return {view->crop.rect.x, view->crop.rect.y, r.width, r.height};
}

PointF LensCorrectionEffect::getImageViewCenterPos(const std::shared_ptr<Image>& image) const {
    if (!image) return {};
    return {float(image->width()) * 0.5f, float(image->height()) * 0.5f};
}

bool LensCorrectionEffect::processImage(EffectCallContext& ctx) {
    if (!ctx.input) return true;
    const int w = ctx.input->width(), h = ctx.input->height();
    outputAtInputSize(ctx);
    // Both sizes divide the view step further down, so an empty input ends here, after the output
    // has been sized.
    if (w <= 0 || h <= 0) return true;
    // A mask of the right size is reused and overwritten in place. It is missing on the first run
    // and after a run that found everything covered, since the end of this method drops it then.
    if (!lastProcessMask || lastProcessMask->size() != ctx.output->size())
        lastProcessMask = std::make_shared<MaskImage>(ctx.output->size(), 1.0f);

    // The layer's picture; without one the input stands for it.
    ImageDataPtrConst full;
    // W and H are the full picture, w and h the output being rendered; the geometry is worked out
    // in the former so that it does not depend on the preview size.
    int W = w, H = h;
    const QuarnelExifData* exif = nullptr;
    const ImageMetadata* metadata = nullptr;
    // Owns the metadata for the whole call: exif, lens, the mappers and the curves below are raw
    // pointers into it, and defringe reads it last.
    ImageMetadataPtr metadataHold;
    if (ctx.image) {
        W = ctx.image->width();
        H = ctx.image->height();
        if (const auto& source = ctx.image->imageSource()) metadataHold = source->metadata();
        metadata = metadataHold.get();
        exif = metadata ? &metadata->exif : nullptr;
    }
    // W and H are divisors too, in the 10 / fW bounds and in bx and by.
    if (W <= 0 || H <= 0) return true;

    // View: output pixel to full-resolution position; no transform means the plain view.
    // The view's inverse transforms, made once rather than per pixel (a singular one would
    // otherwise be reported for every pixel).
    const ImageTransformSettings* view = additionalSettings ? additionalSettings->transformSettings.get() : nullptr;
    AffineTransform fromCrop, fromCustom;
    const bool viewCustom = view && view->mode == 1;
    if (view) {
        fromCrop = view->crop.getAffineTransform();
        fromCrop.invert();
        if (viewCustom) {
            fromCustom = view->custom();
            fromCustom.invert();
        }
    }
    // The region is the part of the picture this output shows. With a region 6000 wide and an
    // output 1500 wide the step is 4, so output column 10 looks at region.x + 40.
    const Rect region = ctx.roi.width > 0 && ctx.roi.height > 0 ? ctx.roi : Rect(0, 0, W, H);
    const float x0 = float(region.x), y0 = float(region.y);
    const float stepX = float(region.width) / float(w), stepY = float(region.height) / float(h);

    const auto& P = parameters;
    // The unmapped values are kept because the test for a manual correction needs a plain 0, while
    // the mapped ones are factors around 1.
    const float rawCaR = valueOf(P, "ChromaticAberrationR"), rawCaB = valueOf(P, "ChromaticAberrationB");
    const float fW = float(W), fH = float(H);
    // The bounds depend on the width so that the shift does not: a point on the left or right edge
    // is fW / 2 from the centre and moves by fW / 2 * 10 / fW = 5 full-resolution pixels at most.
    const float caR = P.mapped("ChromaticAberrationR", 1 - 10 / fW, 1 + 10 / fW, 1);
    const float caB = P.mapped("ChromaticAberrationB", 1 - 10 / fW, 1 + 10 / fW, 1);
    const float k = P.mapped("Distortion", 0.17f, -0.0728f, 0);
    const float thetaV = P.mapped("Vertical", 0.52359879f, -0.52359879f, 0);
    const float thetaH = P.mapped("Horizontal", 0.52359879f, -0.52359879f, 0);
    const float rotate = valueOf(P, "Rotate");
    // Signed square response, fine near zero: 100 gives pi / 6 (30 degrees), 50 gives a quarter of
    // that, 7.5 degrees.
    const float thetaR = rotate * 0.00523598772f * std::fabs(rotate / 100);
    const float s = valueOf(P, "Scale") / 100;
    // The fourth power loses the sign, so it is put back. Z then runs from 0.25 at -100 through 1
    // to 1.75 at 100, and 50 gives only 1 + 0.75 * 0.0625, about 1.047. Z stays above 0, which the
    // reciprocals in the chain rely on.
    const float b = std::copysign(s * s * s * s, s);
    const float Z = b >= 0 ? 1 + 0.75f * b : 0.25f + 0.75f * (1 + b);
    const float aspect = valueOf(P, "Aspect");
    // Signed square again, within -0.3 to 0.3, so 1 - t and 1 + t both stay positive. At 100, t is
    // -0.3: height is scaled by 1.3 and width by 0.7.
    const float t = -0.003f * aspect * std::fabs(aspect / 100);
    const float offX = valueOf(P, "OffsetX") / 100, offY = valueOf(P, "OffsetY") / 100;
    const float V = valueOf(P, "Vignette") * 0.01f;
    const float mid = valueOf(P, "Vignette Midpoint") * 0.01f;
    const float DF = valueOf(P, "DefringeOn") * 0.01f;

    const bool caOn = valueOf(P, "ChromaticAberrationOn") > 0;
    const bool autoOn = valueOf(P, "AutoLensCorrectionOn") > 0;
    const bool manualCA = rawCaR != 0 || rawCaB != 0;
    bool geometryNeutral = true;
    for (const char* name : {"Distortion", "Vertical", "Horizontal", "Rotate", "Scale", "Aspect", "OffsetX", "OffsetY"})
        geometryNeutral = geometryNeutral && valueOf(P, name) == 0;
    // With no geometry change the pixel loop uses the sampler that reports no coverage. Every
    // pixel then counts as covered, so no grey is blended in and no mask remains. A new geometry
    // slider must be added to the list above, or it would be treated as neutral here.
    const bool caOnly = (manualCA || caOn) && !autoOn && geometryNeutral;

    // The camera record's lens data; curves too short to look up count as none.
    const LensCorrectionData* lens = exif ? &exif->lensCorrection : nullptr;
    const LensMapper* mapper = lens ? lens->mapper.get() : nullptr;
    const LensMapper* vignetteMapper = lens ? lens->mapperAlt.get() : nullptr;
    const LensCorrectionData::EmbeddedLensProfile* curves = lens ? lens->embeddedProfile.get() : nullptr;
    const zaze::curve_t* vignetteCurve =
        curves && hasRadialSamples(curves->vignetting) ? &curves->vignetting : nullptr;

    LensCorrectionData::AutoDetected::distortion_t estimate;
    // The wait happens only when the switch is on and a detection exists; the default-made
    // estimate is both the starting value and the fallback.
    if (autoOn && lens && lens->autoDistortion) estimate = waitFor(lens->autoDistortion, estimate);
    LensCorrectionData::AutoDetected::ca_t caEstimate;
    if (caOn && lens && lens->autoCA) caEstimate = waitFor(lens->autoCA, caEstimate);

    LensGeometryChain chain;
    chain.width = fW;
    chain.height = fH;
    const PointF c{fW * 0.5f, fH * 0.5f};
    chain.focal = std::min(fW * 0.5f, fH * 0.5f);
    const float tiltV = std::clamp(thetaV, -kMaxTilt, kMaxTilt), tiltH = std::clamp(thetaH, -kMaxTilt, kMaxTilt);
    // These are reciprocals because the chain goes from output to source: enlarging the picture
    // means stepping through the source more slowly.
    chain.iy = 1 / ((1 - t) * Z * extraScale(thetaV));
    chain.ix = 1 / ((1 + t) * Z * extraScale(thetaH));
    chain.ox = offX * std::fabs(offX);
    chain.oy = offY * std::fabs(offY);
    chain.vertical = Matrix3::tiltVertical(tiltV);
    chain.horizontal = Matrix3::tiltHorizontal(tiltH);
    chain.rotation = Matrix3::rotation(thetaR);
    LensDistortionInputs& d = chain.distortion;
    d.mapper = mapper;
    d.curves = curves;
    d.centre = c;
    d.autoOn = autoOn;
    if (exif) {
        // Offset from picture to raw-matrix coordinates, taking the picture as centred in the
        // matrix. A matrix 6048 wide and a picture 6000 wide give 3024 - 3000 = 24.
        d.dx = float(exif->sizeRawMatrix.first / 2 - W / 2);
        d.dy = float(exif->sizeRawMatrix.second / 2 - H / 2);
    }
    d.k = k;
    d.amount = estimate.amount;
    d.scale = estimate.scale;
    const float dx = d.dx, dy = d.dy;
    const bool caProfile = mapper && mapper->isCACorrectionAvailable();
    // Must follow the filling of d, since the zoom is computed from the same distortion inputs
    // that the chain applies.
    chain.zoom = autoOn || k != 0 ? lensAutoZoom(W, H, w, h, d) : 1.0f;

    // The manual fall-off, used only where the camera gives no vignetting.
    zaze::curve_ext_t falloff;
    if (V != 0 && !vignetteCurve && !vignetteMapper) {
        // The midpoint moves the exponent from 1.505 through 10.505 to 100.505, so higher values
        // confine the fall-off to the rim. At radius 1 the curve is 0.5 whatever the exponent,
        // which makes the full correction there a factor of 2.
        const float power = std::pow(10.0f, 1 + mid) + 0.505f;
        falloff = zaze::curve_ext_t([power](float r) { return 1 - 0.5f * std::pow(r, power); });
    }

    // The base image is sampled at its own scale.
    ImageDataPtrConst source = baseImage;
    float bx = 1, by = 1;
    if (source) {
        // Converts full-resolution positions to base-image pixels: a base 1500 wide for a picture
        // 6000 wide gives 0.25, so position 4000 is read at 1000. The other two sources already
        // have the size W by H stands for and keep 1.
        bx = float(source->width()) / fW;
        by = float(source->height()) / fH;
    } else if (ctx.image) {
        source = ctx.image->imageData(SizeZero, RectZero, false);
    } else {
        source = ctx.input;  // read only; the output is another image unless they alias
        // Pixels are fetched from displaced positions, so writing into the image being read would
        // feed finished output back into later samples.
        if (source == ctx.output) source = ctx.input->copy(Rect());
    }
    if (!source || source->area() <= 0) return true;
    const int SW = source->width(), SH = source->height();
    const float* src = reinterpret_cast<const float*>(source->data());

    const std::atomic<bool>* contextStop = effectContext && effectContext->stopProcessing
                                               ? effectContext->stopProcessing.get() : nullptr;
    // Either the call or the effect's context can ask for a stop. The flag carries no other data,
    // so relaxed ordering is enough. Stopped rows keep whatever their remaining pixels held, and
    // processImage still returns true.
    auto stopped = [&] {
        return ctx.isStopped() || (contextStop && contextStop->load(std::memory_order_relaxed));
    };

    PixelRGB<float>* out = ctx.output->data();
    float* mask = lastProcessMask->data();
    // Atomic so that rows can report from different threads; each row gathers its own flag first
    // and stores at most once.
    std::atomic<bool> uncovered{false};
    const bool correctCA = caOn || manualCA;

    forEachRow(h, [&](int y) {
        bool rowUncovered = false;
        for (int x = 0; x < w; ++x) {
            if (stopped()) break;
            PointF p{x0 + float(x) * stepX, y0 + float(y) * stepY};
            if (view) {
                // The crop is undone before the custom transform; swapping the two would land on a
                // different point.
                p = fromCrop.transformPoint(p);
                if (viewCustom) p = fromCustom.transformPoint(p);
            }
            chain.map(p);

            // All three channels start from the same geometric position, so the colour correction
            // only adds the differences between them.
            PointF red = p, green = p, blue = p;
            if (correctCA) {
                if (caProfile) {
                    PointF* channels[3] = {&red, &green, &blue};
                    for (int ch = 0; ch < 3; ++ch) {
                        PointF& q = *channels[ch];
                        // The mapper works in raw-matrix coordinates, so the offset is added
                        // before the call and taken off again after it.
                        q.x += dx;
                        q.y += dy;
                        mapper->correctCA(q.x, q.y, ch);
                        q.x -= dx;
                        q.y -= dy;
                    }
                } else {
                    // Without a profile green is the reference, and red and blue are scaled about
                    // the centre. A factor of 1.001 moves a point 3000 pixels out by 3 pixels.
                    red = {c.x + (p.x - c.x) * caEstimate.red, c.y + (p.y - c.y) * caEstimate.red};
                    blue = {c.x + (p.x - c.x) * caEstimate.blue, c.y + (p.y - c.y) * caEstimate.blue};
                }
                // The manual factors multiply whatever the profile or the estimate gave, so the
                // sliders refine an automatic correction instead of replacing it.
                red = {c.x + (red.x - c.x) * caR, c.y + (red.y - c.y) * caR};
                blue = {c.x + (blue.x - c.x) * caB, c.y + (blue.y - c.y) * caB};
            }

            float cov = 1.0f;
            zaze::pixel_rgb_t sr, sg, sb;
            if (caOnly) {
                sr = zaze::bilinear_interpolation<zaze::pixel_rgb_t>(src, SW, SH, red.x * bx, red.y * by);
                sg = zaze::bilinear_interpolation<zaze::pixel_rgb_t>(src, SW, SH, green.x * bx, green.y * by);
                sb = zaze::bilinear_interpolation<zaze::pixel_rgb_t>(src, SW, SH, blue.x * bx, blue.y * by);
            } else {
                float wr = 0, wg = 0, wb = 0;
                sr = zaze::bilinear_interpolation<zaze::pixel_rgb_t>(src, SW, SH, red.x * bx, red.y * by, wr);
                sg = zaze::bilinear_interpolation<zaze::pixel_rgb_t>(src, SW, SH, green.x * bx, green.y * by, wg);
                sb = zaze::bilinear_interpolation<zaze::pixel_rgb_t>(src, SW, SH, blue.x * bx, blue.y * by, wb);
                // The best covered channel decides, so a pixel counts as uncovered only when none
                // of its three positions found any source.
                cov = std::max({wr, wg, wb});
            }
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            mask[i] = cov;
            // Only a coverage of exactly 0 raises the flag; partly covered edge pixels alone do
            // not keep the mask.
            if (cov == 0.0f) rowUncovered = true;

            float gain = 1.0f;
            if (V != 0) {
                float f;
                // The camera's curve comes before the mapper, and the manual curve is last. The
                // curves hold remaining brightness and are inverted, while the mapper's factor is
                // used as it is. The radius is taken at green's source position, so the gain
                // follows the lens's frame and not the moved picture.
                if (vignetteCurve) f = 1 / radialCurveValue(*vignetteCurve, normalisedRadius(green, c));
                else if (vignetteMapper) f = vignetteMapper->calcVignetteFac(green.x, green.y);
                else f = 1 / radialCurveValue(falloff, normalisedRadius(green, c));
                // V is the share of the correction applied: with f = 1.5, V = 0.5 gives 1.25, 1
                // gives 1.5 and 2 overshoots to 2.
                gain = 1 + V * (f - 1);
            }
            // Each channel is taken from its own sample and blended towards the grey by coverage:
            // a value of 0.8 at coverage 0.5 becomes 0.2 + 0.5 * 0.6 = 0.5. The gain comes after
            // the blend, so it scales the grey as well.
            out[i] = {(kUncovered + cov * (sr.c[0] - kUncovered)) * gain,
                      (kUncovered + cov * (sg.c[1] - kUncovered)) * gain,
                      (kUncovered + cov * (sb.c[2] - kUncovered)) * gain};
        }
        if (rowUncovered) uncovered.store(true, std::memory_order_relaxed);
    });

    // An absent mask tells callers of getLastProcessMask that no pixel was left without source.
    if (!uncovered.load()) lastProcessMask.reset();
    // Runs on the finished output, after the loop, because it needs the resampled picture;
    // metadata can be null here.
    if (DF > 0 && !baseImage) defringe(ctx.output, DF, metadata);
    return true;
}

}  // namespace vexa
