/*
 * Opens camera raw files through LibRaw and offers each as a source of one image. Opening develops
 * nothing: it gathers size, orientation and tags into the properties and keeps only the input, not
 * the LibRaw object. Each request for the image therefore opens the input again and develops it
 * from the start. The pixels come out unturned, and the orientation in the properties says how to
 * show them.
 */
#include <cstring>
#include <set>

#include <libraw/libraw.h>

#include <Platform/ImageIO/SourceKinds.h>

namespace imageio::detail {

namespace {

// 250 MiB (250 × 1048576), the size limit handed to open_file, by which LibRaw chooses how to read
// the file.
constexpr INT64 kMaxBufferedRaw = 262144000;

// LibRaw's flip bits (4 transpose, 2 vertical, 1 horizontal) as the EXIF orientation.
int orientationOfFlip(int flip) {
    static const int table[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    // Flip 6 (transpose and vertical) gives 6 and flip 5 gives 8, the quarter turns; flip 3 gives
    // 3, the half turn. A value outside 0 to 7 counts as no turn.
    return flip >= 0 && flip < 8 ? table[flip] : 1;
}

bool openInto(LibRaw& raw, const Input& input) {
    const int r = input.inMemory() ? raw.open_buffer(const_cast<uint8_t*>(input.bytes->data()), input.bytes->size())
                                   : raw.open_file(input.path.c_str(), kMaxBufferedRaw);
    return r == LIBRAW_SUCCESS;
}

// Fills gaps only: a tag already read from the file's EXIF wins over LibRaw's figure.
void putIfAbsent(Dictionary& d, const char* key, Value v) {
    if (!d.contains(key)) d.set(key, std::move(v));
}

class RawSource final : public OneImageSource {
public:
    RawSource(Input input, Dictionary properties, std::string type)
        : OneImageSource(std::move(properties), std::move(type)), input_(std::move(input)) {}

    // Developed as stored (no turn), with the camera's white balance, into 16-bit sRGB.
    ImageRef createImage(size_t index) const override {
        if (index != 0) return nullptr;
        // A decoder for this call alone, so that calls share no LibRaw state; on the heap because
        // the object is large.
        auto raw = std::make_unique<LibRaw>(0);
        const Input input = input_.now();  // LibRaw reads the bytes in place until it is done
        if (!openInto(*raw, input)) return nullptr;
        libraw_output_params_t& p = raw->imgdata.params;
        // Overrides the turn noted in the file. The properties report it, so turning the pixels
        // here would make a viewer turn them twice.
        p.user_flip = 0;
        p.output_bps = 16;
        p.output_color = 1;
        p.use_camera_wb = 1;
        // The inverse power and the slope of the linear part of the sRGB curve; LibRaw's own
        // defaults follow BT.709.
        p.gamm[0] = 1.0 / 2.4;
        p.gamm[1] = 12.92;
        if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) return nullptr;
        int error = 0;
        libraw_processed_image_t* mem = raw->dcraw_make_mem_image(&error);
        if (!mem) return nullptr;
        // The block is LibRaw's to free, so it goes back through dcraw_clear_mem on every return
        // below.
        std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> owned(
            mem, [](libraw_processed_image_t* m) { LibRaw::dcraw_clear_mem(m); });
        if (mem->type != LIBRAW_IMAGE_BITMAP || mem->bits != 16 || (mem->colors != 1 && mem->colors != 3)) return nullptr;

        auto image = std::make_shared<Image>();
        image->width = mem->width;
        image->height = mem->height;
        image->bitsPerComponent = 16;
        image->bitsPerPixel = 16 * size_t(mem->colors);
        // Rows are packed without padding: 6000 pixels of three colours take 48 / 8 × 6000 = 36000
        // bytes.
        image->bytesPerRow = image->bitsPerPixel / 8 * image->width;
        image->colorModel = mem->colors == 1 ? ColorModel::Monochrome : ColorModel::RGB;
        image->alphaInfo = AlphaInfo::None;
        const size_t bytes = image->bytesPerRow * image->height;
        // Keeps the copy below from reading past the end of LibRaw's block.
        if (mem->data_size < bytes) return nullptr;
        image->pixels.assign(mem->data, mem->data + bytes);
        return image;
    }

private:
    Input input_;
};

}  // namespace

bool isRawExtension(const std::string& extension) {
    // Matches lower-case names without the dot, the form Input::extension() gives.
    static const std::set<std::string> raws{"raw", "dxo", "dng", "cr2", "cr3", "crw", "erf", "raf", "3fr", "dcr",
                                            "mef", "mrw", "nef", "nrw", "orf", "rw2", "pef", "srw", "x3f", "arw",
                                            "srf", "sr2", "iiq", "fff", "ptx", "rwl", "mos", "kdc", "qtk", "gpr"};
    return raws.count(extension) != 0;
}

std::shared_ptr<ImageSource> openRaw(const Input& input) {
    auto raw = std::make_unique<LibRaw>(0);
    if (!openInto(*raw, input)) return nullptr;
    const libraw_data_t& d = raw->imgdata;
    if (d.sizes.width == 0 || d.sizes.height == 0) return nullptr;

    Dictionary properties;
    // Comes first, so that the sets below replace the size and orientation it found and
    // putIfAbsent adds only what it lacked. Its answer is not needed: without EXIF the file still
    // opens with what LibRaw knows.
    addFileExifProperties(input, properties);
    properties.set(key::PixelWidth, int(d.sizes.width));
    properties.set(key::PixelHeight, int(d.sizes.height));
    // The depth of the developed picture, not of the sensor's samples.
    properties.set(key::Depth, 16);
    properties.set(key::ColorModel, "RGB");
    const int orientation = orientationOfFlip(d.sizes.flip);
    properties.set(key::Orientation, orientation);

    Dictionary* tiff = properties.dictionary(key::TIFFDictionary);
    if (!tiff) {
        properties.set(key::TIFFDictionary, Dictionary());
        // Looked up again because set() moves the dictionary into the tree, and the tags must go
        // into the one stored there. Adding the EXIF group later does not disturb this pointer.
        tiff = properties.dictionary(key::TIFFDictionary);
    }
    tiff->set(key::TIFFOrientation, orientation);
    if (d.idata.make[0]) putIfAbsent(*tiff, key::TIFFMake, std::string(d.idata.make));
    if (d.idata.model[0]) putIfAbsent(*tiff, key::TIFFModel, std::string(d.idata.model));

    Dictionary* exif = properties.dictionary(key::ExifDictionary);
    if (!exif) {
        properties.set(key::ExifDictionary, Dictionary());
        exif = properties.dictionary(key::ExifDictionary);
    }
    // Zero stands for a figure LibRaw did not find, so the tag is left out rather than written as
    // 0.
    if (d.other.shutter > 0) putIfAbsent(*exif, key::ExifExposureTime, double(d.other.shutter));
    if (d.other.aperture > 0) putIfAbsent(*exif, key::ExifFNumber, double(d.other.aperture));
    if (d.other.focal_len > 0) putIfAbsent(*exif, key::ExifFocalLength, double(d.other.focal_len));
    if (d.other.iso_speed > 0) putIfAbsent(*exif, key::ExifISOSpeedRatings, Value::Array{double(d.other.iso_speed)});

    const std::string type = d.idata.dng_version ? "com.adobe.raw-image" : "public.camera-raw-image";
    return std::make_shared<RawSource>(input.kept(), std::move(properties), type);
}

}  // namespace imageio::detail
