#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Foundation/Geometry.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/Value.h"

// Keys of a record of invalidContentDescs.
inline constexpr const char* VXContentValidationDescNameKey = "VXContentValidationDescNameKey";
inline constexpr const char* VXContentValidationDescResultKey = "VXContentValidationDescResultKey";

// Why a file is refused: 0 it is valid, 1 smaller than 50 by 50 pixels, 2 unreadable.
enum VXContentValidationResult : int64_t {
    VXContentValidationResultValid = 0,
    VXContentValidationResultSmallImage = 1,
    VXContentValidationResultUnreadable = 2,
};

// Checks that image files can be opened and are large enough, and tells the user about the
// files that fail: files refused within half a second of each other make one report.
// Main thread.
class VXContentValidationService {
public:
    VXContentValidationService() = default;
    ~VXContentValidationService();
    VXContentValidationService(const VXContentValidationService&) = delete;
    VXContentValidationService& operator=(const VXContentValidationService&) = delete;

    static bool isContentValidAtURL(const ns::URL& url, int64_t* reason);
    static bool isValidImageSize(ns::Size size);

    // Records an invalid file and (re)schedules the report.
    bool isContentValidAtURL(const ns::URL& url);
    const std::vector<ns::Dictionary>& invalidContentDescs() const { return invalidContentDescs_; }
    // One alert for one file, the results window for several; then the list is emptied.
    void contentIsInvalidHandler();

    // The texts of the one-file alert for a reason (1 or 2).
    static std::string messageForReason(int64_t reason, const std::string& fileName);
    static std::string informativeTextForReason(int64_t reason);

    static constexpr double kReportDelay = 0.5;

private:
    std::vector<ns::Dictionary> invalidContentDescs_;
    uint64_t pendingReport_ = 0;
};
