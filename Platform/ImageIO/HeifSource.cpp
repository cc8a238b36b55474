/*
 * Recognises and opens HEIF pictures through libheif and decodes them to interleaved RGB bitmaps.
 * Opening reads the container, takes the primary image's handle and fills the properties, with the
 * EXIF data merged first and the container's own facts set over it. Pixels are decoded later, at
 * each request for the image, from the context and handle the source keeps. Requests on one source
 * take turns on its lock, while EXIF parsing uses the process-wide Exiv2 lock.
 */
#include <cstring>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <Platform/ImageIO/SourceKinds.h>

namespace imageio::detail {

namespace {

// This deleter and the two below let unique_ptr release libheif's C objects, so the early returns
// in opening and decoding need no clean-up of their own.
struct ContextDeleter {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image* i) const { heif_image_release(i); }
};

// The local static makes its initialiser run once even when several threads arrive together. Both
// entry points below call this, since either may be the first use of libheif.
void initializeOnce() {
    static const bool ready = [] {
        heif_init(nullptr);  // loads the codec plug-ins; balanced by nothing, for the process
        return true;
    }();
    (void)ready;
}

// The EXIF block of the image: a four-byte big-endian offset, then the TIFF header at it.
void addHeifExif(heif_image_handle* handle, Dictionary& properties) {
    heif_item_id id = 0;
    // Room for one ID is passed, so a single EXIF block is read even if the picture has more.
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return;
    const size_t size = heif_image_handle_get_metadata_size(handle, id);
    // A block of four bytes or fewer has no room for anything after the offset; leaving here also
    // keeps `size - 4` below from wrapping round.
    if (size <= 4) return;
    std::vector<uint8_t> block(size);
    if (heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return;
    // The offset counts from the end of its own four bytes: a value of 6 puts the TIFF header at
    // byte 10 of the block. It comes from the file, so it is compared with the remaining size
    // before it moves the pointer.
    const uint32_t offset = (uint32_t(block[0]) << 24) | (uint32_t(block[1]) << 16) | (uint32_t(block[2]) << 8) | block[3];
    if (offset > size - 4) return;
    const uint8_t* tiff = block.data() + 4 + offset;
    const size_t tiffSize = size - 4 - offset;
    // Taken after the libheif calls, so other users of Exiv2 wait for the parsing alone.
    std::lock_guard guard(exiv2Lock());
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, tiff, uint32_t(tiffSize));
        if (!exif.empty()) addExifProperties(exif, properties);
    } catch (const std::exception&) {
        // A damaged EXIF block: the picture keeps its other properties.
    }
}

// Keeps the opened container, so that createImage can decode at any time after openHeif has
// returned.
class HeifSource final : public OneImageSource {
public:
    HeifSource(Input input, std::unique_ptr<heif_context, ContextDeleter> context,
               std::unique_ptr<heif_image_handle, HandleDeleter> handle, Dictionary properties)
        : OneImageSource(std::move(properties), "public.heic"), input_(std::move(input)), context_(std::move(context)),
          handle_(std::move(handle)) {}

    // Decodes anew at each call and keeps no copy; the caller shares ownership of the result. Null
    // for an index other than 0 or when decoding fails.
    ImageRef createImage(size_t index) const override {
        if (index != 0) return nullptr;
        std::lock_guard guard(decodeLock_);
        const bool alpha = heif_image_handle_has_alpha_channel(handle_.get()) != 0;
        const int luma = heif_image_handle_get_luma_bits_per_pixel(handle_.get());
        const bool deep = luma > 8;
        // Interleaved layouts give one plane to copy. Above 8 bits each sample takes two bytes,
        // low byte first: a 10-bit picture with alpha has 8 bytes per pixel, an 8-bit one without
        // alpha has 3.
        const heif_chroma chroma = deep ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                        : (alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
        heif_image* decoded = nullptr;
        // Default options apply the container's rotation, mirroring and crop.
        if (heif_decode_image(handle_.get(), &decoded, heif_colorspace_RGB, chroma, nullptr).code != heif_error_Ok ||
            !decoded)
            return nullptr;
        // Owned from here on, so the return for an unusable plane below releases it as well.
        std::unique_ptr<heif_image, ImageDeleter> owned(decoded);
        int stride = 0;
        const uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
        const int w = heif_image_get_width(decoded, heif_channel_interleaved);
        const int h = heif_image_get_height(decoded, heif_channel_interleaved);
        if (!plane || w <= 0 || h <= 0 || stride <= 0) return nullptr;

        auto image = std::make_shared<Image>();
        const size_t channels = alpha ? 4 : 3;
        image->width = size_t(w);
        image->height = size_t(h);
        image->bitsPerComponent = deep ? 16 : 8;
        image->bitsPerPixel = image->bitsPerComponent * channels;
        // Rows are packed without padding: 100 pixels of 16-bit RGB take 600 bytes. The decoder's
        // stride may be larger, hence the copy row by row.
        image->bytesPerRow = image->bitsPerPixel / 8 * image->width;
        image->colorModel = ColorModel::RGB;
        image->alphaInfo = alpha ? AlphaInfo::Last : AlphaInfo::None;
        image->pixels.resize(image->bytesPerRow * image->height);
        if (!deep) {
            for (int y = 0; y < h; ++y)
                std::memcpy(image->pixels.data() + size_t(y) * image->bytesPerRow, plane + size_t(y) * stride,
                            image->bytesPerRow);
        } else {
            // Samples of 10 or 12 bits, widened to the full 16-bit range.
            const int bits = std::max(1, heif_image_get_bits_per_pixel_range(decoded, heif_channel_interleaved));
            // The largest sample maps to 65535: with 10 bits the factor is 65535 / 1023, so 1023
            // becomes 65535 and 512 becomes 32800. The lower limit of one bit keeps the divisor
            // from being zero, the upper limit of 16 keeps the factor at 1 or more.
            const double scale = 65535.0 / double((1u << std::min(bits, 16)) - 1);
            for (int y = 0; y < h; ++y) {
                const uint8_t* src = plane + size_t(y) * stride;
                auto* dst = reinterpret_cast<uint16_t*>(image->pixels.data() + size_t(y) * image->bytesPerRow);
                for (size_t i = 0; i < size_t(w) * channels; ++i) {
                    // Putting the sample together from its bytes works on any machine. It is then
                    // stored as a native uint16_t, which agrees with the image's default byte
                    // order.
                    const unsigned v = unsigned(src[2 * i]) | (unsigned(src[2 * i + 1]) << 8);
                    dst[i] = uint16_t(std::min(65535.0, v * scale + 0.5));
                }
            }
        }
        // Only the two ICC kinds carry profile bytes. With another kind of colour description, or
        // if reading fails, iccProfile stays empty.
        const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle_.get());
        if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
            const size_t n = heif_image_handle_get_raw_color_profile_size(handle_.get());
            std::vector<uint8_t> icc(n);
            if (n > 0 && heif_image_handle_get_raw_color_profile(handle_.get(), icc.data()).code == heif_error_Ok)
                image->iccProfile = std::move(icc);
        }
        return image;
    }

private:
    Input input_;  // keeps the bytes alive: the context reads them without a copy
    // Members are destroyed in reverse order: the handle goes first, then its context, then the
    // input whose bytes the context reads. Keep this order of declaration.
    std::unique_ptr<heif_context, ContextDeleter> context_;
    std::unique_ptr<heif_image_handle, HandleDeleter> handle_;
    // Serialises the use of the shared handle; mutable because createImage is const.
    mutable std::mutex decodeLock_;
};

}  // namespace

// Fewer than 12 bytes are refused without asking libheif, and at most 64 are passed on. A HEIF
// file whose codec is not supported still counts as HEIF, so a true result does not promise that
// it decodes.
bool looksLikeHeif(const uint8_t* head, size_t size) {
    if (size < 12) return false;
    initializeOnce();
    const heif_filetype_result r = heif_check_filetype(head, int(std::min<size_t>(size, 64)));
    return r == heif_filetype_yes_supported || r == heif_filetype_yes_unsupported;
}

// Null when the container does not read or has no primary image. No pixels are decoded here, so a
// source may open and still give a null image later.
std::shared_ptr<ImageSource> openHeif(const Input& input) {
    initializeOnce();
    std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context) return nullptr;
    const heif_error read = input.inMemory()
                                ? heif_context_read_from_memory_without_copy(context.get(), input.bytes->data(),
                                                                             input.bytes->size(), nullptr)
                                : heif_context_read_from_file(context.get(), input.path.c_str(), nullptr);
    if (read.code != heif_error_Ok) return nullptr;
    heif_image_handle* raw = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &raw).code != heif_error_Ok || !raw) return nullptr;
    std::unique_ptr<heif_image_handle, HandleDeleter> handle(raw);

    Dictionary properties;
    // Must come before the settings below: the EXIF data may bring its own orientation, which they
    // have to replace.
    addHeifExif(handle.get(), properties);
    const int luma = heif_image_handle_get_luma_bits_per_pixel(handle.get());
    properties.set(key::PixelWidth, heif_image_handle_get_width(handle.get()));
    properties.set(key::PixelHeight, heif_image_handle_get_height(handle.get()));
    // A depth that libheif cannot tell comes back as a non-positive number and is reported as 8.
    properties.set(key::Depth, luma > 0 ? luma : 8);
    properties.set(key::ColorModel, "RGB");
    if (heif_image_handle_has_alpha_channel(handle.get())) properties.set(key::HasAlpha, 1);
    // The decoder applies the container's transformations: the pixels are upright, whatever
    // the EXIF block says, so nobody must turn them again.
    properties.set(key::Orientation, 1);
    // The same value sits in the TIFF dictionary if the EXIF data brought one, and the two must
    // agree.
    if (Dictionary* tiff = properties.dictionary(key::TIFFDictionary)) tiff->set(key::TIFFOrientation, 1);
    return std::make_shared<HeifSource>(input, std::move(context), std::move(handle), std::move(properties));
}

}  // namespace imageio::detail
