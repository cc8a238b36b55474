#pragma once

// Fast JPEG decoding at reduced size (the reduction happens inside libjpeg's inverse DCT, a
// nearest-neighbour pass finishes the exact size) and JPEG thumbnail writing. C-style: one
// handle per opened JPEG, used by one thread at a time; handles share nothing.

#include <cstdint>

struct _Epeg_Image;
typedef struct _Epeg_Image Epeg_Image;

// Output colour space: how libjpeg decodes and the layout epeg_pixels_get returns.
typedef enum _Epeg_Colorspace {
    EPEG_GRAY8 = 0,   // 1 byte: grey
    EPEG_YUV8 = 1,    // 3 bytes: Y, Cb, Cr
    EPEG_RGB8 = 2,    // 3 bytes: R, G, B
    EPEG_BGR8 = 3,    // 3 bytes: B, G, R
    EPEG_RGBA8 = 4,   // 4 bytes: R, G, B, 255
    EPEG_BGRA8 = 5,   // 4 bytes: 255, B, G, R
    EPEG_ARGB32 = 6,  // one native 32-bit word 0xFFRRGGBB
    EPEG_CMYK = 7,    // 4 bytes: C, M, Y, 255 (K dropped)
} Epeg_Colorspace;

typedef struct _Epeg_Thumbnail_Info {
    char* uri;       // owned by the handle
    unsigned long long int mtime;
    int w;
    int h;
    char* mimetype;  // owned by the handle
} Epeg_Thumbnail_Info;

// Result codes of epeg_encode.
enum { EPEG_ENCODE_OK = 0, EPEG_ENCODE_FAILED = 2, EPEG_DECODE_FAILED = 3, EPEG_DECODE_LIBJPEG_FAILED = 4 };

Epeg_Image* epeg_file_open(const char* file);
// The bytes must outlive the handle.
Epeg_Image* epeg_memory_open(const unsigned char* data, int size);
void epeg_size_get(Epeg_Image* im, int* w, int* h);
void epeg_colorspace_get(Epeg_Image* im, int* space);
// Size of the block libjpeg decoded into (0 x 0 before decoding): shows the reduction.
void epeg_decoded_size_get(Epeg_Image* im, int* w, int* h);
void epeg_decode_size_set(Epeg_Image* im, int w, int h);
void epeg_decode_bounds_set(Epeg_Image* im, int x, int y, int w, int h);
void epeg_decode_colorspace_set(Epeg_Image* im, Epeg_Colorspace colorspace);
// A new w x h window in the output colour space; the part outside the image is zero.
const void* epeg_pixels_get(Epeg_Image* im, int x, int y, int w, int h);
const void* epeg_pixels_get_as_RGB8(Epeg_Image* im, int x, int y, int w, int h);
void epeg_pixels_free(Epeg_Image* im, const void* data);
const char* epeg_comment_get(Epeg_Image* im);
void epeg_thumbnail_comments_get(Epeg_Image* im, Epeg_Thumbnail_Info* info);
void epeg_comment_set(Epeg_Image* im, const char* comment);
void epeg_quality_set(Epeg_Image* im, int quality);
void epeg_thumbnail_comments_enable(Epeg_Image* im, int onoff);
void epeg_file_output_set(Epeg_Image* im, const char* file);
// Output into a buffer grown with realloc; the caller frees *data.
void epeg_memory_output_set(Epeg_Image* im, unsigned char** data, int* size);
int epeg_encode(Epeg_Image* im);
int epeg_trim(Epeg_Image* im);
void epeg_close(Epeg_Image* im);
