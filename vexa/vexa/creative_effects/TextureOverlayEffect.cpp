/*
 * Blends a texture read from disk into the picture. processImage() takes the path from the Texture
 * parameter, loads the image again only when that path changes, then builds one transform that
 * places the texture on the canvas and gives it to two compute units, one for colour and one for
 * coverage. Both renderings are brought to the input's size and combined pixel by pixel. Where a
 * step can't go on, the input is copied to the output and the call still returns true. The cached
 * image, its size and both units describe the same texture and are replaced together.
 */
#include <vexa/creative_effects/TextureOverlayEffect.h>

#include <algorithm>
#include <cmath>

#include <vexa/core/AffineTransform.h>
#include <vexa/core/CropDescription.h>
#include <vexa/image/BaseImage/Image.h>
#include <vexa/image/ImageDataComputeUnit/ImageComputeUnit.h>
#include <vexa/image/ImageDataComputeUnit/MaskComputeUnit.h>
#include <vexa/io/ImageReader.h>
#include <vexa/image/model/ImageTransformSettings.h>
#include <vexa/imaging/PixelLoops.h>
#include <vexa/utils/Files/FileUtils.h>

namespace vexa {

namespace {

const char kIdentifier[] = "VEXATextureOverlayEffect";

// The value is cut to a whole number, so 0.9 still counts as off and 1 as on; a missing parameter
// is off.
bool isOn(const std::vector<Parameter>& list, const char* name) {
    const Parameter* p = Effect::Parameters::get(list, name);
    return p && int(p->value) != 0;
}

void copyInput(const ImageData& input, ImageData& output) {
    if (output.data() != input.data()) std::copy_n(input.data(), size_t(input.area()), output.data());
}

// The unit's rendering at the input's size; a rendering of another size (a thumbnail) is
// resampled to it so that the blend never reads past its end.
template <typename T>
std::shared_ptr<const T> atSize(const std::shared_ptr<T>& image, Size size) {
    // Null tells the caller that there is nothing to blend, and it falls back to copying the
    // input.
    if (!image || image->area() <= 0) return nullptr;
    if (image->size() == size) return image;
    return image->resize(size, Rect(), true);
}

}  // namespace

TextureOverlayEffect::~TextureOverlayEffect() = default;

const EffectDescription& TextureOverlayEffect::description() {
    static const EffectDescription d{kIdentifier,
                                     {{"Texture", 0, 100, 50},
                                      {"Amount", -100, 100, 50},
                                      {"Zoom", -100, 100, 0},
                                      {"KeepAspectRatio", 0, 10, 0},
                                      {"FlipH", 0, 10, 0},
                                      {"FlipV", 0, 10, 0}}};
    return d;
}

bool TextureOverlayEffect::processImage(EffectCallContext& ctx) {
    const ImageDataPtrConst input = inputApartFromOutput(ctx);
    ImageData& output = *ctx.output;
    const Parameter* textureParameter = Parameters::get(parameters, "Texture");
    std::string path;
    if (textureParameter)
        if (const auto* text = std::get_if<std::string>(&textureParameter->currentData)) path = *text;
    if (path.empty()) {
        copyInput(*input, output);
        return true;
    }
    const float Am = parameters.mapped("Amount", -1.0f, 1.0f, 0.0f);
    const float Z = parameters.mapped("Zoom", -2.0f, 2.0f, 0.0f);
    const bool keepAspect = isOn(parameters, "KeepAspectRatio");
    const bool flipH = isOn(parameters, "FlipH"), flipV = isOn(parameters, "FlipV");
    if (!fileExists(path)) {
        copyInput(*input, output);
        return true;
    }

    // The cache is keyed by the path alone. The members are assigned only after a successful read,
    // so a failed one keeps the previous texture with its own path, and the next call tries the
    // new path again.
    if (path != texturePath || !textureUnit) {
        const ImageReaderResult read = ImageReader::instance()->open(path, Size(), ImageReaderOpenFlag(0x40), nullptr);
        if (read.error != NoError || !read.image || read.image->width() <= 0 || read.image->height() <= 0) {
            copyInput(*input, output);
            return true;
        }
        texturePath = path;
        textureImage = read.image;
        textureSize = Size(textureImage->width(), textureImage->height());
        textureUnit = std::make_shared<ImageComputeUnit>(textureImage);
        // The mask has the texture's own size, so the same transform puts both on the same output
        // pixels.
        coverageUnit = std::make_shared<MaskComputeUnit>(textureSize);
    }

    // Without the layer's transform there is no canvas to fit the texture to.
    if (!additionalSettings || !additionalSettings->transformSettings) {
        copyInput(*input, output);
        return true;
    }
    const ImageTransformSettings& S = *additionalSettings->transformSettings;
    const bool F = additionalSettings->fromImageLayer;
    const bool cropped = !(S.crop == CropDescriptionNone);

    // The canvas is the size the texture is fitted to: the context's image for an image layer,
    // otherwise the crop if there is one, otherwise the layer's size.
    Size canvas = S.size;
    if (F) {
        if (ctx.image) canvas = Size(ctx.image->width(), ctx.image->height());
    } else if (cropped) {
        canvas = S.crop.rect.size();
    }
    const float CW = float(canvas.width), CH = float(canvas.height);
    // Orientations from 5 up exchange width and height, so the fit must measure the texture as it
    // will lie after turning. An image layer skips this, as it also skips the orientation
    // transform below.
    const bool turned = S.orientation >= 5 && !F;
    const float tw = float(turned ? textureSize.height : textureSize.width);
    const float th = float(turned ? textureSize.width : textureSize.height);

    float sx = CW / tw, sy = CH / th;
    // The two formulas mirror each other and meet at 1 for Z = 0: Z = 2 enlarges three times, Z =
    // -2 shrinks to a third, and the factor can't reach zero.
    const float zf = Z > 0.0f ? 1.0f + Z : 1.0f / (1.0f - Z);
    // The larger scale makes the texture cover the canvas: 1000 x 1000 on 3000 x 2000 gives scales
    // 3 and 2, so both become 3 and the translation below moves it up by 500 to centre it.
    if (keepAspect) {
        sx = sy = std::max(sx, sy) * zf;
    } else {
        sx *= zf;
        sy *= zf;
    }

    AffineTransform T;
    T.translate(-0.5f * (sx * tw - CW), -0.5f * (sy * th - CH));
    T.scale(sx, sy);
    // The mirroring is done in the turned frame, where the texture's axes have changed places, so
    // the two flags change places too. Each flip maps x to tw - x (or y to th - y), which keeps
    // the texture in its own bounds and the centring valid.
    const bool sideways = S.orientation > 4;
    if (sideways ? flipV : flipH) {
        T.translate(tw, 0);
        T.scale(-1, 1);
    }
    if (sideways ? flipH : flipV) {
        T.translate(0, th);
        T.scale(1, -1);
    }
    if (!F) T.prepend(S.transformForOrientation(textureSize));
    if (F && S.mode == 1) {
        T.append(S.custom());
    } else if (cropped) {
        // The crop's transform is undone only if it can be inverted; otherwise the placement stays
        // as built so far.
        AffineTransform inverse = S.crop.getAffineTransform();
        if (inverse.invert()) T.append(inverse);
    }

    const int w = input->width(), h = input->height();
    // The copy keeps the layer's other settings and replaces the placement, the region and the
    // output size.
    ImageTransformSettings R = S;
    R.mode = 1;
    R.customTransform = T;
    R.roi = ctx.roi.width > 0 && ctx.roi.height > 0 ? toRectF(ctx.roi) : RectF{0, 0, CW, CH};
    R.finalSize = Size(w, h);

    std::shared_ptr<const ImageData> texture;
    std::shared_ptr<const ImageDataF> coverage;
    if (ctx.reference) {
        // Both units get their settings together, so comparing one of them is enough to skip an
        // unchanged transform.
        if (textureUnit->imageTransformSettings() != R) {
            textureUnit->setTransform(R);
            coverageUnit->setTransform(R);
        }
        texture = atSize(textureUnit->workingImage(), input->size());
        coverage = atSize(coverageUnit->workingImage(), input->size());
    } else {
        texture = atSize(textureUnit->thumbnail(), input->size());
        coverage = atSize(coverageUnit->thumbnail(), input->size());
    }
    if (!texture || !coverage) {
        copyInput(*input, output);
        return true;
    }

    const PixelRGB<float>* p = input->data();
    const PixelRGB<float>* t = texture->data();
    const float* c = coverage->data();
    PixelRGB<float>* o = output.data();
    forEachPixel(w, h, [&](size_t i) {
        // Coverage scales the amount, so an uncovered pixel has k = 0 and keeps its value in both
        // branches. With full coverage, 0.6 under a texture value of 0.8 becomes 0.7 at Am = 0.5
        // and 0.2 at Am = -0.5.
        const float k = Am * c[i];
        if (Am > 0.0f)
            o[i] = {p[i].r + k * (t[i].r - p[i].r), p[i].g + k * (t[i].g - p[i].g), p[i].b + k * (t[i].b - p[i].b)};
        else
            o[i] = {p[i].r + k * t[i].r, p[i].g + k * t[i].g, p[i].b + k * t[i].b};
    });
    return true;
}

}  // namespace vexa
