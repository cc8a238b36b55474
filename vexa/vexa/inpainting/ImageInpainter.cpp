/*
 * Fills the masked pixels with patches copied from clear ones, working inwards from each hole's
 * edge. inpaint() allocates per-pixel buffers, find_islands() measures the depth of the hole
 * pixels and the amount of work, and inpaint_islands() then repeats choosing a front pixel,
 * searching for a match, copying it and rebuilding the front. Both phases share the labels buffer
 * with different meanings, so it is zeroed between them. A filled pixel turns from MASKED to
 * PROCESSED, after which it counts as known for matching but is not accepted as source material.
 */
#include <vexa/inpainting/ImageInpainter.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>

#include <vexa/inpainting/InpaintLog.h>
#include <Platform/Parallel/ParallelLoops.h>

const float CImageInpainter::MAX_SSD = 1.0f;
const float CImageInpainter::MAX_PIXELS_SSD = 195075.0f;

namespace {

constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};  // row above, same row, row below; left to right
constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

struct Best {
    // These start values mean that nothing was taken; callers test the index for it. A NaN value
    // fails both comparisons in take() and so never wins.
    double value = std::numeric_limits<double>::infinity();
    size_t index = std::numeric_limits<size_t>::max();
    // Lesser value wins; an earlier index wins ties, whatever the split.
    void take(double v, size_t i) {
        if (v < value || (v == value && i < index)) {
            value = v;
            index = i;
        }
    }
};

}  // namespace

CImageInpainter::CImageInpainter(int image_width_, int image_height_, int width_, int height_, int height_factor_,
                                 uint8_t* cancel, vexa::inpaint_progress_f progress, void* user_data_)
    : CImageInpainterBase(image_width_, image_height_, width_, height_, height_factor_, cancel, progress, user_data_) {}

CImageInpainter::~CImageInpainter() = default;

std::shared_ptr<MaskedImage> CImageInpainter::create_masked_image(int w, int h) {
    return std::make_shared<MaskedImage>(w, h * height_factor);
}

std::shared_ptr<MaskedImage> CImageInpainter::inpaint() {
    if (!masked_image) masked_image = create_masked_image(width, height);
    image = masked_image.get();
    width = image->width;
    height = image->height;
    const size_t n = image->pixelCount();
    if (n == 0) throw ExceptionCannotInpaint();
    labels = vexa::ManagedBuffer<int32_t>(n, true);
    layers = vexa::ManagedBuffer<int32_t>(n, true);
    errors = vexa::ManagedBuffer<float>(n, true);
    inpaint_log("Buffers memory: %fMb\n", double(n) * 40.0 / double(1 << 20));
    find_islands();
    inpaint_islands(7);
    report_inpaint_progress(100.0);
    return masked_image;
}

void CImageInpainter::find_islands() {
    progress_max = progress_curr = progress_step = progress_prev = 0;
    const size_t n = image->pixelCount();
    std::fill_n(layers.data(), n, 0);
    std::fill_n(errors.data(), n, 0.0f);
    std::fill_n(labels.data(), n, 0);
    islands.clear();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image->at(x, y).state == MaskedImage::MASKED && labels[index(x, y)] == 0) {
                islands.emplace_back();
                get_island(x, y, int(islands.size()));
                progress_max += islands.back().first.size();
            }
    // The step is a thousandth of the hole pixels, rounded down: 2500 give 2, and fewer than 1000
    // give 0, so that each filled pixel reports.
    progress_step = progress_max / 1000;
}

// Handles one 8-connected hole in two passes: a flood fill that collects its pixels and picks out
// the rim, then a breadth-first peel from the rim that numbers the layers. A 5x5 hole amid clear
// pixels gives 16 points of layer 1, 8 of layer 2 and 1 of layer 3.
void CImageInpainter::get_island(int sx, int sy, int id) {
    std::vector<point_t> flood{{sx, sy, 0}}, rim;
    labels[index(sx, sy)] = id;
    for (size_t i = 0; i < flood.size(); ++i) {
        const point_t p = flood[i];
        bool onRim = false;
        for (int k = 0; k < 8; ++k) {
            const int x = p.x + kDx[k], y = p.y + kDy[k];
            // Neighbours beyond the image do not make a pixel part of the rim, so a hole cut by
            // the image border is peeled only from its inner sides.
            if (!image->contains(x, y)) continue;
            if (image->at(x, y).state == MaskedImage::MASKED) {
                if (labels[index(x, y)] == 0) {
                    labels[index(x, y)] = id;
                    flood.push_back({x, y, 0});
                }
            } else if (labels[index(x, y)] == 0) {
                onRim = true;
            }
        }
        if (onRim) rim.push_back(p);
    }
    // The peel uses the same labels as its visited marks, so the flood's marks must go first or no
    // pixel past the rim would be reached.
    for (const point_t& p : flood) labels[index(p.x, p.y)] = 0;

    std::vector<point_t>& points = islands.back().first;
    points.clear();
    current.clear();
    for (const point_t& p : rim) {
        labels[index(p.x, p.y)] = id;
        current.push_back(p);
    }
    for (int layer = 1; !current.empty(); ++layer) {
        next.clear();
        for (const point_t& p : current) {
            points.push_back({p.x, p.y, layer});
            layers[index(p.x, p.y)] = layer;
            for (int k = 0; k < 8; ++k) {
                const int x = p.x + kDx[k], y = p.y + kDy[k];
                if (!image->contains(x, y) || image->at(x, y).state != MaskedImage::MASKED) continue;
                if (labels[index(x, y)] != 0) continue;
                labels[index(x, y)] = id;
                next.push_back({x, y, layer + 1});
            }
        }
        current.swap(next);
    }
    inpaint_log("area %u, inner %u\n", unsigned(id), unsigned(points.size()));
    // A hole covering the whole image has no rim, hence no points, and there is nothing to copy
    // from.
    if (points.empty()) throw ExceptionCannotInpaint();
}

// Floods the hole from the seed, marking its pixels 1, and gathers the known pixels that touch it
// as the fill front, marked -1. The front thus starts just outside the hole: a single masked pixel
// away from the border yields 8 entries.
void CImageInpainter::get_contour(int sx, int sy) {
    current.clear();
    next.clear();
    contour.clear();
    labels[index(sx, sy)] = 1;
    current.push_back({sx, sy, 1});
    while (!current.empty()) {
        while (!current.empty()) {
            const point_t p = current.back();
            current.pop_back();
            for (int k = 0; k < 8; ++k) {
                const int x = p.x + kDx[k], y = p.y + kDy[k];
                if (!image->contains(x, y) || labels[index(x, y)] != 0) continue;
                if (image->at(x, y).state == MaskedImage::MASKED) {
                    labels[index(x, y)] = 1;
                    next.push_back({x, y, 1});
                } else {
                    labels[index(x, y)] = -1;
                    contour.push_back({x, y, 0, 0.0f});
                }
            }
        }
        current.swap(next);
    }
}

// Scores the patch centred on the entry, lower being better: the unknown share of the window plus
// the mean match error of earlier fills in it. For s = 7 away from the borders the window has 225
// pixels; with 180 known and no errors the score is 0.2. Near a border the window is clipped and n
// shrinks with it.
double CImageInpainter::priority(patch_t& entry, int s) const {
    const int x0 = std::max(entry.x - s, 0), x1 = std::min(entry.x + s, width - 1);
    const int y0 = std::max(entry.y - s, 0), y1 = std::min(entry.y + s, height - 1);
    int known = 0;
    double errorSum = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            known += image->at(x, y).state != MaskedImage::MASKED;
            errorSum += errors[index(x, y)];
        }
    const double n = double(x1 - x0 + 1) * double(y1 - y0 + 1);
    entry.known = known;
    entry.mean_error = float(errorSum / n);
    return 1.0 - double(known) / n + double(entry.mean_error);
}

void CImageInpainter::update_contour(int s) {
    if (contour.empty()) return;
    // Every entry is rescored on each call because the previous copy changed states and errors.
    // Each iteration writes only its own entry.
    const Best best = loops::parallelReduce(
        tbb::blocked_range<size_t>(0, contour.size(), 1), Best{},
        [&](const tbb::blocked_range<size_t>& r, Best part) {
            for (size_t i = r.begin(); i != r.end(); ++i) part.take(priority(contour[i], s), i);
            return part;
        },
        [](Best a, const Best& b) {
            a.take(b.value, b.index);
            return a;
        });
    if (best.index < contour.size()) std::swap(contour[0], contour[best.index]);
}

size_t CImageInpainter::get_best_contour_patch(size_t begin, size_t end, int s) {
    Best best;
    for (size_t i = begin; i < std::min(end, contour.size()); ++i) best.take(priority(contour[i], s), i);
    return best.index;
}

// Pixels deeper in the hole search wider, while known pixels outside it count as layer 0. At
// quality 0.75 the adjustment is 42 (42.5 cut to an integer), so layer 3 asks for 110, and a 100
// by 80 image limits that to 90.
int CImageInpainter::base_search_radius(int x, int y) const {
    const int c = (width + height) / 2;
    const int a = quality <= 0.5f ? -int((1.0f - 2.0f * quality) * 30.0f) : int((quality - 0.5f) * 85.0f * 2.0f);
    return std::min(c, layers[index(x, y)] + 65 + a);
}

// Keeps candidate patches inside the image. A window starting too far left or up is moved, not
// shortened; one ending too far right or down is cut. With s = 7, width 100, x = 20 and R = 65,
// left becomes 8 and the width 100 - 7 - 1 - 8 = 84, so centres run from 8 to 91. In a small image
// the size can be zero or negative, which find_matching_patch answers with no match.
CImageInpainter::search_window_t CImageInpainter::crop_search_window(int x, int y, int R, int s) const {
    search_window_t w{};
    w.left = x - R > s ? x - R : s + 1;
    w.width = w.left + 2 * R + 1 < width - s - 1 ? 2 * R + 1 : width - s - 1 - w.left;
    w.top = y - R > s ? y - R : s + 1;
    w.height = w.top + 2 * R + 1 < height - s - 1 ? 2 * R + 1 : height - s - 1 - w.top;
    return w;
}

// Tries the centres in the window and returns the one with the least mean squared colour
// difference over the target's known pixels, scaled by MAX_PIXELS_SSD. If each channel of every
// known pixel differs by 51, the distance is 3 * 2601 / 195075 = 0.04.
CImageInpainter::match_t CImageInpainter::find_matching_patch(int x, int y, int s, const search_window_t& win) const {
    if (win.width <= 0 || win.height <= 0) return {};
    const int dx0 = std::max(-s, -x), dx1 = std::min(s, width - 1 - x);
    const int dy0 = std::max(-s, -y), dy1 = std::min(s, height - 1 - y);
    const double norm = double(MAX_PIXELS_SSD);
    struct Part {
        Best best;
    };
    const Part found = loops::parallelReduce(
        tbb::blocked_range<int>(win.top, win.top + win.height, 1), Part{},
        [&](const tbb::blocked_range<int>& rows, Part part) {
            for (int cy = rows.begin(); cy != rows.end(); ++cy) {
                if (cy + dy0 < 0 || cy + dy1 >= height) continue;
                for (int cx = win.left; cx < win.left + win.width; ++cx) {
                    if (cx + dx0 < 0 || cx + dx1 >= width) continue;
                    double sum = 0;
                    int n = 0;
                    bool usable = true;
                    for (int dy = dy0; dy <= dy1 && usable; ++dy) {
                        const MaskedPixel* src = &image->at(cx, cy + dy);
                        const MaskedPixel* tgt = &image->at(x, y + dy);
                        for (int dx = dx0; dx <= dx1; ++dx) {
                            const MaskedPixel& a = src[dx];
                            // One masked or already filled pixel rules the whole candidate out, so
                            // filled pixels never serve as a source.
                            if (a.state != MaskedImage::CLEAR) {
                                usable = false;
                                break;
                            }
                            const MaskedPixel& b = tgt[dx];
                            if (b.state == MaskedImage::MASKED) continue;
                            const double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
                            sum += dr * dr + dg * dg + db * db;
                            ++n;
                        }
                    }
                    if (!usable) continue;
                    const double d = n > 0 ? sum / (double(n) * norm) : 0.0;
                    // The linear position is the tie-break, so equal matches go to the topmost,
                    // then leftmost centre; it is split back below. With width 100, centre (23, 4)
                    // is 423.
                    part.best.take(d, size_t(cy) * size_t(width) + size_t(cx));
                }
            }
            return part;
        },
        [](Part a, const Part& b) {
            a.best.take(b.best.value, b.best.index);
            return a;
        });
    if (found.best.index == std::numeric_limits<size_t>::max()) return {};
    return {true, int(found.best.index % size_t(width)), int(found.best.index / size_t(width)), found.best.value};
}

// Pastes the patch around (bx, by) over the one around (x, y). The filled list gets every pixel
// covered, the front list those on the patch's outer ring that still carry a label. States and
// labels stay as they are; the caller updates them from the two lists.
void CImageInpainter::move_matching_patch(int x, int y, int bx, int by, float d, int s, std::vector<point_t>& filled,
                                          std::vector<point_t>& front) {
    for (int dy = -s; dy <= s; ++dy)
        for (int dx = -s; dx <= s; ++dx) {
            const int tx = x + dx, ty = y + dy;
            if (!image->contains(tx, ty) || !image->contains(bx + dx, by + dy)) continue;
            const MaskedPixel src = image->at(bx + dx, by + dy);
            filled.push_back({tx, ty, 0});
            if ((std::abs(dx) == s || std::abs(dy) == s) && labels[index(tx, ty)] != 0) front.push_back({tx, ty, -1});
            MaskedPixel& t = image->at(tx, ty);
            if (t.state == MaskedImage::MASKED) {
                t.r = src.r;
                t.g = src.g;
                t.b = src.b;
                errors[index(tx, ty)] = d;
                // This may throw on cancellation and leave the patch half copied.
                on_inpaint_progress_step(1);
            } else if (t.state == MaskedImage::CLEAR || t.state == MaskedImage::PROCESSED) {
                // Known pixels are blended as well, clear ones included: pure source at the
                // centre, unchanged from distance s outwards. At distance 3 with s = 7, v is 0.43
                // and the source weighs 0.57.
                const float v = std::min(std::sqrt(float(dx * dx + dy * dy)) / float(s), 1.0f);
                t.r = src.r * (1.0f - v) + t.r * v;
                t.g = src.g * (1.0f - v) + t.g * v;
                t.b = src.b * (1.0f - v) + t.b * v;
            }
        }
}

void CImageInpainter::move_matching_patch_final(int sx, int sy, int tx, int ty, int s) {
    const int sp = s + s / 4;
    if (sp <= 0) return;
    for (int dy = -sp; dy <= sp; ++dy)
        for (int dx = -sp; dx <= sp; ++dx) {
            if (dx * dx + dy * dy >= sp * sp) continue;
            if (!image->contains(tx + dx, ty + dy) || !image->contains(sx + dx, sy + dy)) continue;
            MaskedPixel& t = image->at(tx + dx, ty + dy);
            if (t.state != MaskedImage::MASKED) continue;
            const MaskedPixel& src = image->at(sx + dx, sy + dy);
            const double rel = std::sqrt(double(dx * dx + dy * dy)) / sp;
            const double e = (rel - 0.75) * 10.87312731383618;
            const float D = rel <= 0.75 ? 1.0f : float(std::exp(-e * e));
            t.r = t.r * (1.0f - D) + src.r * D;
            t.g = t.g * (1.0f - D) + src.g * D;
            t.b = t.b * (1.0f - D) + src.b * D;
        }
}

void CImageInpainter::inpaint_islands(int s) {
    // find_islands leaves island ids in labels, which the scan below would take for visited
    // pixels.
    std::fill_n(labels.data(), image->pixelCount(), 0);
    const int c = (width + height) / 2;
    std::vector<point_t> filled, front;
    for (int sy = 0; sy < height; ++sy)
        for (int sx = 0; sx < width; ++sx) {
            if (image->at(sx, sy).state != MaskedImage::MASKED || labels[index(sx, sy)] != 0) continue;
            get_contour(sx, sy);
            // Each round clears the label of the chosen centre, and only labelled pixels can
            // rejoin the front, so the number of labelled pixels shrinks and the loop ends.
            while (!contour.empty()) {
                update_contour(s);
                const int x = contour[0].x, y = contour[0].y;
                const int R0 = base_search_radius(x, y);
                int R = R0;
                match_t match;
                for (;;) {
                    match = find_matching_patch(x, y, s, crop_search_window(x, y, R, s));
                    if (match.found) break;
                    inpaint_log("!! cannot find matching patch %d, %d\n", x, y);
                    // With no usable candidate the radius grows by half its first value, at least
                    // 1. From R0 = 65 with c = 100 it tries 65 and 97, then gives up at 129.
                    R += std::max(R0 / 2, 1);
                    if (R > c) throw ExceptionCannotInpaint();
                }
                filled.clear();
                front.clear();
                move_matching_patch(x, y, match.x, match.y, float(match.distance), s, filled, front);
                // The order of the next three loops matters: clearing labels marks the front
                // entries under the patch as stale, the second loop drops them, and only then may
                // the new front be labelled -1. Labelling earlier would keep the old entries and
                // list their pixels twice.
                for (const point_t& p : filled) {
                    labels[index(p.x, p.y)] = 0;
                    MaskedPixel& px = image->at(p.x, p.y);
                    if (px.state == MaskedImage::MASKED) px.state = uint8_t(MaskedImage::PROCESSED);
                }
                for (size_t i = 0; i < contour.size();) {
                    if (labels[index(contour[i].x, contour[i].y)] == 0) {
                        // The last entry moves into the gap, so i stays put and that entry is
                        // tested next.
                        contour[i] = contour.back();
                        contour.pop_back();
                    } else {
                        ++i;
                    }
                }
                for (const point_t& p : front) {
                    contour.push_back({p.x, p.y, 0, 0.0f});
                    labels[index(p.x, p.y)] = -1;
                }
            }
        }
}
