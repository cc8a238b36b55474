// Film grain noise of a tile of the grain buffer: a fixed function of the full-image pixel,
// computed in 32-bit integers and single precision as the CPU processor does.
#pragma OPENCL FP_CONTRACT OFF
uint grainHash(uint seed) {
    uint h = (seed ^ 61u) ^ (seed >> 16);
    h *= 9u;
    h ^= h >> 4;
    h *= 0x27D4EB2Du;
    h ^= h >> 15;
    return h;
}

float getRnd(int gx, int gy, int imgWidth, int imgHeight) {
    const uint W = imgWidth > 0 ? (uint)imgWidth : 1u, H = imgHeight > 0 ? (uint)imgHeight : 1u;
    const uint h = grainHash((uint)gy * W + (uint)gx);
    const float q = (float)(h / W), r = (float)(h % W);
    const float v = sin(q / (float)W * 12.9898f + r / (float)H * 78.233f) * 43758.5453f;
    return v - floor(v);
}

// Point rule: the value of the image pixel the buffer pixel falls on.
__kernel void processB(__global float* grainbuff, const int tile_x, const int tile_y, const int tile_w,
                       const float oriPixSizeX, const float oriPixSizeY, const int processedRectX,
                       const int processedRectY, const int imgWidth, const int imgHeight) {
    const int i = get_global_id(0), j = get_global_id(1);
    const int gx = (int)((float)(tile_x + i) * oriPixSizeX + (float)processedRectX);
    const int gy = (int)((float)(tile_y + j) * oriPixSizeY + (float)processedRectY);
    grainbuff[j * tile_w + i] = getRnd(gx, gy, imgWidth, imgHeight);
}

// Supersampling rule: the mean over the image pixels the buffer pixel covers. An interval that
// is empty (the other direction alone is coarser) takes its first pixel.
__kernel void processA(__global float* grainbuff, const int tile_x, const int tile_y, const int tile_w,
                       const float oriPixSizeX, const float oriPixSizeY, const int processedRectX,
                       const int processedRectY, const int imgWidth, const int imgHeight) {
    const int i = get_global_id(0), j = get_global_id(1);
    const int x0 = (int)((float)(tile_x + i) * oriPixSizeX + (float)processedRectX);
    const int x1 = max((int)((float)(tile_x + i + 1) * oriPixSizeX + (float)processedRectX), x0 + 1);
    const int y0 = (int)((float)(tile_y + j) * oriPixSizeY + (float)processedRectY);
    const int y1 = max((int)((float)(tile_y + j + 1) * oriPixSizeY + (float)processedRectY), y0 + 1);
    float sum = 0.0f, count = 0.0f;
    for (int gx = x0; gx < x1; ++gx)
        for (int gy = y0; gy < y1; ++gy) {
            sum += getRnd(gx, gy, imgWidth, imgHeight);
            count += 1.0f;
        }
    grainbuff[j * tile_w + i] = sum / count;
}
