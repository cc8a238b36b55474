#pragma once

#include <cstdint>

// Line segments by the a-contrario LSD detector: pixels of agreeing level-line orientation are
// grown into regions, each approximated by a rectangle and kept when its number of false alarms
// is small enough. Failures print "LSD Error: <message>" on standard error and give a null
// result (0 segments from the float wrappers); the process goes on.
extern "C" {

struct image_char_s {
    unsigned char* pixels;
    uint32_t width, height;
};
typedef struct image_char_s* image_char;

struct image_int_s {
    int32_t* pixels;
    uint32_t width, height;
};
typedef struct image_int_s* image_int;

struct image_double_s {
    double* pixels;
    uint32_t width, height;
};
typedef struct image_double_s* image_double;

// Tuples of `dim` doubles; a segment is x1, y1, x2, y2, width in input pixels, the centre of
// pixel (0, 0) at the origin.
struct ntuple_list_s {
    uint32_t count, capacity, dim;
    double* values;
};
typedef struct ntuple_list_s* ntuple_list;

ntuple_list new_ntuple_list(uint32_t dim);
void free_ntuple_list(ntuple_list list);
void enlarge_ntuple_list(ntuple_list list);
void add_5tuple(ntuple_list list, double v1, double v2, double v3, double v4, double v5);

// Pixel counts must fit in 32 bits; constructors fill with 0 (or the given value).
image_char new_image_char(uint32_t width, uint32_t height);
image_char new_image_char_ini(uint32_t width, uint32_t height, uint32_t value);
void free_image_char(image_char image);
image_int new_image_int(uint32_t width, uint32_t height);
image_int new_image_int_ini(uint32_t width, uint32_t height, int32_t value);
void free_image_int(image_int image);
image_double new_image_double(uint32_t width, uint32_t height);
image_double new_image_double_ini(uint32_t width, uint32_t height, double value);
void free_image_double(image_double image);

// `region`, when not null, receives an image of the working size labelling the pixels of the
// i-th segment's region with i (from 1).
ntuple_list LineSegmentDetection(image_double image, double scale, double sigma_scale, double quant, double ang_th,
                                 double log_nfa_th, double density_th, int32_t n_bins, double max_grad,
                                 image_int* region);
ntuple_list lsd_scale(image_double image, double scale);
ntuple_list lsd(image_double image);

// Float images with values 0..1; `segments` (when not null) receives count records of five floats
// x1, y1, x2, y2, width from the memory manager. The angle tolerance is factor * 11.25 degrees.
int32_t zaze_line_segment_detection_gray(const float* pixels, int32_t width, int32_t height, float** segments,
                                         float factor);
int32_t zaze_line_segment_detection_rgb(const float* pixels, int32_t width, int32_t height, float** segments,
                                        float factor);
int32_t zaze_line_segment_detection_argb(const float* pixels, int32_t width, int32_t height, float** segments,
                                         float factor);

// log10 of the number of false alarms of k aligned pixels among n at probability p, for logNT tests.
double nfa(int n, int k, double p, double logNT);
}
