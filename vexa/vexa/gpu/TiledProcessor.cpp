/*
 * Cuts a band of rows into a grid of near-equal tiles, each with a bordered buffer rectangle, and
 * sizes the scratch buffer for the tile being worked on.
 */
#include <vexa/gpu/TiledProcessor.h>

#include <algorithm>
#include <cstdint>

namespace riri {

std::vector<TiledProcessor::tile_t> TiledProcessor::getTiles(int width, int rowBegin, int rowEnd) {
    return tileGrid(width, rowBegin, rowEnd, maxTileWidth, maxTileHeight, border);
}

std::vector<TiledProcessor::tile_t> TiledProcessor::tileGrid(int width, int rowBegin, int rowEnd, int maxWidth,
                                                             int maxHeight, int border) {
    std::vector<tile_t> tiles;
    const int rows = rowEnd - rowBegin;
    if (width <= 0 || rows <= 0) return tiles;
    const int tw = std::min(std::max(maxWidth, 1), width);
    const int th = std::min(std::max(maxHeight, 1), rows);
    // Rounding the count up keeps tiles within the limit: width 2500 with a limit of 1024 gives 3
    // columns with edges 0, 833, 1666 and 2500. Neighbours share an edge formula, so there are no
    // gaps or overlaps, and the 64-bit product cannot overflow.
    const int nx = (width + tw - 1) / tw;
    const int ny = (rows + th - 1) / th;
    tiles.reserve(size_t(nx) * size_t(ny));
    for (int r = 0; r < ny; ++r) {
        const int y0 = int(int64_t(rows) * r / ny), y1 = int(int64_t(rows) * (r + 1) / ny);
        for (int c = 0; c < nx; ++c) {
            const int x0 = int(int64_t(width) * c / nx), x1 = int(int64_t(width) * (c + 1) / nx);
            tile_t t;
            t.x = x0;
            t.y = rowBegin + y0;
            t.width = x1 - x0;
            t.height = y1 - y0;
            t.bufferX = t.x - border;
            t.bufferY = t.y - border;
            t.bufferWidth = t.width + 2 * border;
            t.bufferHeight = t.height + 2 * border;
            tiles.push_back(t);
        }
    }
    return tiles;
}

void TiledProcessor::beginTile(tile_t* tile) {
    currentTile = tile;
    // Old values are not cleared, so the buffer must be filled anew for each tile.
    buffer.resize(size_t(tile->bufferWidth) * size_t(tile->bufferHeight) * size_t(channels));
}

}  // namespace riri
