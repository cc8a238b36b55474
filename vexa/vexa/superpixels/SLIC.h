#pragma once

#include <string>
#include <vector>

// Simple linear iterative clustering in its zero-parameter form SLICO: the colour term of each
// cluster is normalised by the largest colour distance seen in it, so no compactness has to be
// tuned. Pixels are 32-bit words with red in bits 16-23, green 8-15 and blue 0-7; labels are one
// int per pixel. One object serves one segmentation.
class SLIC {
public:
    SLIC();
    virtual ~SLIC();
    SLIC(const SLIC&) = delete;
    SLIC& operator=(const SLIC&) = delete;

    // About K superpixels. K is limited to [1, width x height]; `compactness` is not used.
    void PerformSLICO_ForGivenK(const unsigned int* pixels, int width, int height, int* labels, int& numlabels,
                                const int& K, const double& compactness);
    // Seeds on a regular grid of `step` pixels (at least 1); `compactness` is not used.
    void PerformSLICO_ForGivenStepSize(const unsigned int* pixels, int width, int height, int* labels,
                                       int& numlabels, const int& step, const double& compactness);

    // Converts width x height words into newly allocated L*, a*, b* planes.
    void DoRGBtoLABConversion(const unsigned int* pixels, double*& l, double*& a, double*& b);
    // Converts `depth` planes of words into existing planes.
    void DoRGBtoLABConversion(unsigned int** pixels, double** l, double** a, double** b);

    void RGB2XYZ(const int& r, const int& g, const int& b, double& X, double& Y, double& Z);
    void RGB2LAB(const int& r, const int& g, const int& b, double& L, double& A, double& B);

    void DetectLabEdges(const double* l, const double* a, const double* b, const int& width, const int& height,
                        std::vector<double>& edges);
    void GetLABXYSeeds_ForGivenK(std::vector<double>& kl, std::vector<double>& ka, std::vector<double>& kb,
                                 std::vector<double>& kx, std::vector<double>& ky, const int& K, const bool& perturb,
                                 const std::vector<double>& edges);
    void GetLABXYSeeds_ForGivenStepSize(std::vector<double>& kl, std::vector<double>& ka, std::vector<double>& kb,
                                        std::vector<double>& kx, std::vector<double>& ky, const int& step,
                                        const bool& perturb, const std::vector<double>& edges);
    void PerturbSeeds(std::vector<double>& kl, std::vector<double>& ka, std::vector<double>& kb,
                      std::vector<double>& kx, std::vector<double>& ky, const std::vector<double>& edges);
    void PerformSuperpixelSegmentation_VariableSandM(std::vector<double>& kl, std::vector<double>& ka,
                                                     std::vector<double>& kb, std::vector<double>& kx,
                                                     std::vector<double>& ky, int* labels, const int& step,
                                                     const int& iterations);
    // Segments of at most width x height / K / 4 pixels merge into an adjacent label.
    void EnforceLabelConnectivity(const int* labels, const int& width, const int& height, int* nlabels,
                                  int& numlabels, const int& K);

    // A pixel with more than one differently labelled 8-neighbour (not yet marked) takes `color`.
    void DrawContoursAroundSegments(unsigned int* pixels, const int* labels, const int& width, const int& height,
                                    const unsigned int& color);
    // White contours with a black rim.
    void DrawContoursAroundSegmentsTwoColors(unsigned int* pixels, const int* labels, const int& width,
                                             const int& height);
    void SaveSuperpixelLabels(const int*, const int&, const int&, const std::string&, const std::string&) {}

    int width = 0;
    int height = 0;
    int depth = 0;
    double* lChannel = nullptr;
    double* aChannel = nullptr;
    double* bChannel = nullptr;
    double** lChannelStack = nullptr;
    double** aChannelStack = nullptr;
    double** bChannelStack = nullptr;

private:
    // Appends the seed at pixel (x, y): its colour and its position.
    void pushSeed(std::vector<double>& kl, std::vector<double>& ka, std::vector<double>& kb, std::vector<double>& kx,
                  std::vector<double>& ky, int x, int y) const;
    void segment(const unsigned int* pixels, int w, int h, int* labels, int& numlabels, bool givenK, int value);
};
