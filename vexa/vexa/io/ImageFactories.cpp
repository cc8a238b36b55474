/*
 * Wraps the image reader in functions that throw where it returns an error code. A path goes
 * through CreateImage to an in-memory NpImage, and from there through the pointer overload of
 * CreateTileImage to a tiled one, so each step fails with its own message.
 */
#include <vexa/io/ImageFactories.h>

#include <vexa/image/VexaException.h>
#include <vexa/image/model/ImageReaderTypes.h>

// The reader and the tiled image come with image input; until they are part of the build the
// factories answer as a failed read.
#if __has_include(<vexa/io/ImageReader.h>)
#include <vexa/io/ImageReader.h>
#define VX_HAVE_IMAGE_READER 1
#endif
#if __has_include(<vexa/io/NpTileImage.h>)
#include <vexa/io/NpTileImage.h>
#define VX_HAVE_TILE_IMAGE 1
#endif

namespace vexa {

std::shared_ptr<PxImage> CreateImage(const std::string& path) {
#ifdef VX_HAVE_IMAGE_READER
    const ImageReaderResult result =
        ImageReader::instance()->open(path, Size(), ImageReaderOpenFlag_EngineDefault, std::shared_ptr<bool>());
    if (result.error != NoError || !result.image) throw VexaException("[CreateImage] failed");
    return std::make_shared<NpImage>(result.image);
#else
    (void)path;
    throw VexaException("[CreateImage] failed");
#endif
}

std::shared_ptr<PxTileImage> CreateTileImage(const std::shared_ptr<PxImage>& image) {
    // The cast gives null for an empty pointer as well as for a foreign PxImage; these two and an
    // NpImage that holds nothing end in the same exception.
    const auto* np = dynamic_cast<const NpImage*>(image.get());
    if (!np || !np->image()) throw VexaException("[CreateTileImage] invalid argument");
#ifdef VX_HAVE_TILE_IMAGE
    const ImageDataPtr pixels = np->image()->copy(Rect());
    if (!pixels) throw VexaException("[CreateTileImage] failed");
    return std::make_shared<NpTileImage>(pixels);
#else
    throw VexaException("[CreateTileImage] failed");
#endif
}

std::shared_ptr<PxTileImage> CreateTileImage(const std::string& path) { return CreateTileImage(CreateImage(path)); }

void Convert(const std::shared_ptr<PxTileImage>&) { throw VexaException("[Convert] invalid argument"); }

}  // namespace vexa
