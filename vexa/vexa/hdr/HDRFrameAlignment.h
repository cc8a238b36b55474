#pragma once

#include <vector>

#include <opencv2/core.hpp>

#include <vexa/core/Geometry.h>
#include <vexa/hdr/HDRTypes.h>

namespace vexa {

class ExposureMeansBGR;

// Registers every frame onto frames[referenceIndex] and, with `crop`, crops all to their
// common area; every frame's pixels (its floats, or its codes) are replaced by a warped copy of
// one common size. When the common area keeps less than 90 % of the width or height, every
// frame keeps its pixels and "Failed to align frame #" is logged per frame. Frames of another
// size than the first leave the set as it is.
void alignFrames(std::vector<hdr_frame_t>& frames, int referenceIndex, bool crop);

// The reduction of the copies that features are found on, for frames of `size`: their short
// side is half the frame's, at least 768 and at most 1,024 px, and never above the frame's own.
float alignmentScale(Size size);

// The linear reduction to `working` (cv::resize, INTER_LINEAR) of a frame held in codes, no
// larger than the frame: the same bits as reducing the whole float frame, without making it.
// Given `means` (made for the working size) and `plain8` (CV_8UC3, the working size), it also
// fills them as ExposureMeansBGR and plain8bit would from the reduction; with `keep` false it
// makes only those, and returns an empty matrix.
cv::Mat reducedFromCodes(const EightBitPicture& codes, cv::Size working, ExposureMeansBGR* means = nullptr,
                         cv::Mat* plain8 = nullptr, bool keep = true);

// The largest rectangle of the frame's aspect ratio, centred on the four corner images
// (top-left, top-right, bottom-right, bottom-left), that the top and right edges allow.
Rect auto_crop(SizeF size, const std::vector<cv::Point2f>& corners);

// Crossing of the line through a and b with the line through c and d (not finite when
// they are parallel).
cv::Point2f intersect_lines(cv::Point2f a, cv::Point2f b, cv::Point2f c, cv::Point2f d);

// cv::warpPerspective(from, to, map, to.size(), INTER_NEAREST, BORDER_CONSTANT, 0) on 8-bit or
// float RGB (CV_8UC3, CV_32FC3) with the same bytes, without OpenCV's map of coordinates. False,
// with `to` untouched, for the maps and sizes it leaves to OpenCV.
bool warpNearest(const cv::Mat& from, cv::Mat& to, const cv::Mat& map);

// Copies a CV_32FC3 matrix into rows x cols interleaved RGB float pixels.
void matToFrame(const cv::Mat& m, PixelRGB<float>* pixels);

}  // namespace vexa
