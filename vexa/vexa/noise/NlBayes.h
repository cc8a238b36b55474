#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <vexa/core/PixelTypes.h>

// Non-local Bayes denoising of planar float images (values on a 0..255 scale, one row-major
// plane per channel), run as the final step of the method with the noisy image as its own
// pilot. The status functions return 0 on success and 1 on failure.

struct ImageSize {
    unsigned width;
    unsigned height;
    unsigned channels;
    unsigned pixelCount;
    unsigned valueCount;
};

struct nlbParams {
    float sigma;
    unsigned patchSize;
    unsigned similarPatchCount;
    unsigned searchWindowSize;
    unsigned boundary;
    unsigned referenceStep;
    bool homogeneousAreaTest;
    float gamma;
    float beta;
    float tau;
    bool firstStep;
    bool maskNeighbours;
    bool verbose;
};

// Scratch of one part's Bayes estimates, reused for every group.
struct matParams {
    std::vector<float> groupMean;
    std::vector<float> covariance;
};

void initializeNlbParameters(nlbParams& params, float sigma, const ImageSize& size, bool flatArea, bool verbose);

int runNlBayes(const std::vector<float>& noisy, const std::vector<float>& basic, std::vector<float>& out,
               const ImageSize& size, bool useArea, float sigma, bool verbose);
void processNlBayes(const std::vector<float>& noisy, const std::vector<float>& basic, std::vector<float>& out,
                    const ImageSize& size, const nlbParams& params);

unsigned estimateSimilarPatchesStep2(const std::vector<float>& noisy, const std::vector<float>& basic,
                                     std::vector<float>& groupNoisy, std::vector<float>& groupBasic,
                                     std::vector<unsigned>& index, unsigned ij, const ImageSize& size,
                                     const nlbParams& params);
unsigned computeHomogeneousAreaStep2(const std::vector<float>& groupNoisy, std::vector<float>& groupBasic,
                                     unsigned sP, unsigned nSimP, float threshold, const ImageSize& size);
void computeBayesEstimateStep2(std::vector<float>& groupNoisy, std::vector<float>& groupBasic, matParams& mat,
                               unsigned& nInverseFailed, const ImageSize& size, nlbParams params, unsigned nSimP);
// The weight image holds one count per pixel (pixelCount floats): a patch covers every channel
// of its pixels alike, so the channels' counts are the same.
void computeAggregationStep2(std::vector<float>& out, std::vector<float>& weight, std::vector<bool>& mask,
                             const std::vector<float>& group, const std::vector<unsigned>& index,
                             const ImageSize& size, const nlbParams& params, unsigned nSimP);
void computeWeightedAggregation(const std::vector<float>& noisy, const std::vector<float>& basic,
                                std::vector<float>& out, const std::vector<float>& weight, const nlbParams& params,
                                const ImageSize& size);
float computeStdDeviation(const std::vector<float>& group, unsigned sP2, unsigned nSimP, unsigned channels);

void centerData(std::vector<float>& group, std::vector<float>& mean, unsigned rows, unsigned cols);
void covarianceMatrix(const std::vector<float>& group, std::vector<float>& cov, unsigned rows, unsigned cols);
void productMatrix(std::vector<float>& out, const std::vector<float>& a, const std::vector<float>& b, unsigned m,
                   unsigned h, unsigned l);
int inverseMatrix(std::vector<float>& m, unsigned order);
void transposeMatrix(std::vector<float>& m, unsigned order);
bool comparaisonFirst(const std::pair<float, unsigned>& a, const std::pair<float, unsigned>& b);

int subDivide(const std::vector<float>& im, std::vector<std::vector<float>>& parts, const ImageSize& size,
              ImageSize& partSize, unsigned boundary, unsigned count);
int subBuild(std::vector<float>& out, const std::vector<std::vector<float>>& parts, const ImageSize& size,
             const ImageSize& partSize, unsigned boundary);
int addBoundary(const std::vector<float>& im, std::vector<float>& larger, const ImageSize& size,
                const ImageSize& largerSize);
int removeBoundary(std::vector<float>& smaller, const std::vector<float>& larger, const ImageSize& size,
                   const ImageSize& largerSize);
void symetrizeImage(const std::vector<float>& in, std::vector<float>& out, ImageSize size, unsigned boundary,
                    bool forward);
void determineFactor(unsigned n, unsigned& columns, unsigned& rows);
void transformColorSpace(std::vector<float>& im, ImageSize size, bool forward);
float clip(float x, float lo, float hi);

namespace vexa {

// Denoises an RGB image with values in [0, 1]; sigma x 100 is the noise deviation on the
// 0..255 scale. src and dst may be one array; dst is written only on success (images under
// 13 pixels either way are refused). With `flatAreas`, a group of patches whose spread stays
// within the noise is replaced by its mean instead of its Bayes estimate.
void nlb(const PixelRGB<float>* src, PixelRGB<float>* dst, int width, int height, float sigma, bool flatAreas = false);

}  // namespace vexa
