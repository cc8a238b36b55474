#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <vexa/inpainting/ImageInpainterBase.h>
#include <vexa/inpainting/MaskedImage.h>
#include <vexa/utils/MemoryManager/MemoryManager.h>

// Greedy exemplar filler: walks each hole's fill front, always at the point whose patch is best
// known, copies the most similar fully known patch from a window around it and feathers the
// known pixels under the patch towards it, until the hole is gone.
class CImageInpainter : public CImageInpainterBase {
public:
    static const float MAX_SSD;
    static const float MAX_PIXELS_SSD;  // 3 * 255^2

    struct point_t {
        int32_t x;
        int32_t y;
        int32_t value;  // onion layer, or -1
    };
    // A fill-front entry.
    struct patch_t {
        int32_t x;
        int32_t y;
        int32_t known;
        float mean_error;
    };
    // Candidate patch centres: left <= x < left + width, top <= y < top + height.
    struct search_window_t {
        int left;
        int top;
        int width;
        int height;
    };
    struct match_t {
        bool found = false;
        int x = 0;
        int y = 0;
        double distance = 0;
    };

    CImageInpainter(int image_width, int image_height, int width, int height, int height_factor, uint8_t* cancel,
                    vexa::inpaint_progress_f progress, void* user_data);
    ~CImageInpainter() override;

    std::shared_ptr<MaskedImage> inpaint() override;
    std::shared_ptr<MaskedImage> create_masked_image(int width, int height) override;

    void find_islands();
    void get_island(int x, int y, int id);
    void inpaint_islands(int s);
    void get_contour(int x, int y);
    // Priority of every front entry; the best (least) goes to the front of the vector.
    void update_contour(int s);
    // Index in [begin, end) of the best front entry, computed serially.
    size_t get_best_contour_patch(size_t begin, size_t end, int s);
    point_t get_search_window_center(const point_t& p) const { return p; }
    // min((width + height) / 2, layer + 65 + a), a from -30 (quality 0) to +85 (quality 1).
    int base_search_radius(int x, int y) const;
    search_window_t crop_search_window(int x, int y, int radius, int s) const;
    match_t find_matching_patch(int x, int y, int s, const search_window_t& window) const;
    void move_matching_patch(int x, int y, int bx, int by, float distance, int s, std::vector<point_t>& filled,
                             std::vector<point_t>& front);
    void move_matching_patch_final(int sx, int sy, int tx, int ty, int s);

    MaskedImage* image = nullptr;
    vexa::ManagedBuffer<int32_t> labels;  // 0 unvisited, > 0 reached hole pixel, -1 on the front
    vexa::ManagedBuffer<int32_t> layers;  // onion-peel depth from the hole's rim
    vexa::ManagedBuffer<float> errors;    // match distance of the patch that filled a pixel
    std::vector<point_t> current;
    std::vector<point_t> next;
    std::vector<std::pair<std::vector<point_t>, std::vector<point_t>>> islands;
    std::vector<patch_t> contour;  // the fill front

private:
    size_t index(int x, int y) const { return size_t(y) * size_t(width) + size_t(x); }
    double priority(patch_t& entry, int s) const;
};
