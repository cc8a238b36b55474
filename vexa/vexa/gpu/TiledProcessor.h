#pragma once

#include <string>
#include <vector>

namespace vexa {
class ImageProcessingStatus;
}

namespace riri {

// One worker of a tiled filter: it owns the scratch state of a run (the tile buffer and what
// derived processors add) and cuts its band of rows into tiles. A processor is driven by one
// task at a time.
class TiledProcessor {
public:
    // The part of the output a tile produces, and the buffer rectangle around it (the tile with
    // `border` pixels on every side, reaching outside the image at its edges).
    struct tile_t {
        int x = 0, y = 0, width = 0, height = 0;
        int bufferX = 0, bufferY = 0, bufferWidth = 0, bufferHeight = 0;
    };

    TiledProcessor() = default;
    virtual ~TiledProcessor() = default;
    TiledProcessor(const TiledProcessor&) = delete;
    TiledProcessor& operator=(const TiledProcessor&) = delete;

    // A fallback runs only when no other processor of its filter is registered.
    virtual bool isFallback() const { return false; }
    virtual void onBeginProcess(vexa::ImageProcessingStatus* s) { status = s; }
    // Tiles of at most maxTileWidth x maxTileHeight, as equal as integer division allows,
    // row by row over [rowBegin, rowEnd).
    virtual std::vector<tile_t> getTiles(int width, int rowBegin, int rowEnd);
    // That grid for any tile limits and border; buffers are the tiles with the border around.
    static std::vector<tile_t> tileGrid(int width, int rowBegin, int rowEnd, int maxWidth, int maxHeight, int border);
    virtual void beginTile(tile_t* tile);
    virtual void endTile() { currentTile = nullptr; }
    virtual void onEndProcess() {}
    virtual void setBorder(int b) { border = b; }

    std::string name;
    // Throughput of the last run in buffer pixels per millisecond; the next run's row split
    // follows it.
    double performance = 1.0;
    tile_t* currentTile = nullptr;
    // bufferWidth x bufferHeight pixels of `channels` floats, row-major.
    std::vector<float> buffer;
    int border = 0;
    int maxTileWidth = 1024;
    int maxTileHeight = 1024;
    int channels = 1;
    vexa::ImageProcessingStatus* status = nullptr;
};

}  // namespace riri
