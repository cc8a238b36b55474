#pragma once

// Picture files and a recording delegate for the batch input's tests.
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Classes/Application/UserStories/BatchProcessing/VXBatchPreviewModel.h"
#include "Classes/tests/support/StubImage.h"
#include "Platform/Foundation/RunLoop.h"
#include "Platform/ImageIO/ImageDestination.h"

namespace batchtest {

// One frame of a series: its EXIF as a camera writes it.
struct Shot {
    double exposureTime = 1;
    double bias = 0;
    int iso = 100;
    std::string date = "2024:03:01 10:00:00";
};

// A w x h picture with the shot's EXIF, written by the platform's writer (exiv2 underneath).
inline ns::URL savedShot(const QTemporaryDir& dir, const std::string& name, const Shot& shot, size_t w = 64, size_t h = 64,
                         uint8_t value = 128) {
    namespace key = imageio::key;
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    const std::string ext = std::filesystem::path(name).extension().string();
    const char* type = ext == ".png" ? "public.png" : ext == ".tif" ? "public.tiff" : "public.jpeg";
    imageio::Dictionary exif;
    exif.set(key::ExifExposureTime, shot.exposureTime);
    exif.set(key::ExifShutterSpeedValue, -std::log2(shot.exposureTime));
    exif.set(key::ExifExposureBiasValue, shot.bias);
    exif.set(key::ExifExposureProgram, 1);
    exif.set(key::ExifFocalLength, 24);
    exif.set(key::ExifFNumber, 8);
    exif.set(key::ExifISOSpeedRatings, imageio::Value::Array{shot.iso});
    exif.set(key::ExifDateTimeOriginal, shot.date);
    imageio::Dictionary properties;
    properties.set(key::ExifDictionary, exif);
    auto destination = imageio::ImageDestination::createWithPath(path, type, 1);
    destination->addImage(apptest::greyBitmap(w, h, value), properties, "");
    EXPECT_TRUE(destination->finalize()) << name;
    return ns::URL::fileURLWithPath(path);
}

// Counts the model's messages; the invalid-file report comes from the parsing thread.
class RecordingDelegate : public VXBatchPreviewModelDelegate {
public:
    void batchPreviewModelDidChange(VXBatchPreviewModel&) override { ++changes; }
    void batchPreviewModel(VXBatchPreviewModel&, const std::string& path) override {
        std::lock_guard lock(mutex);
        invalid.push_back(path);
    }
    void batchPreviewModelDidFinishLoadURLs(VXBatchPreviewModel&) override { ++loads; }
    void batchPreviewModelDidFinishParseBrackets(VXBatchPreviewModel&) override { ++groupings; }

    std::vector<std::string> invalidPaths() {
        std::lock_guard lock(mutex);
        return invalid;
    }

    int changes = 0, loads = 0, groupings = 0;
    std::mutex mutex;
    std::vector<std::string> invalid;
};

// Runs the main queue until the add passes started so far have ended.
inline bool waitForGroupings(const VXBatchPreviewModel& model, const RecordingDelegate& delegate, int groupings) {
    return ns::RunLoop::main().runUntil([&] {
        return delegate.groupings >= groupings && !model.parsingURLs() && !model.parsingBrackets();
    });
}

}  // namespace batchtest
