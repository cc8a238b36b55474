#pragma once

// Small picture files for the application's tests, written into a test's temporary folder.
#include <cstdint>
#include <memory>
#include <string>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Classes/tests/support/StubImage.h"
#include "Platform/Foundation/URL.h"
#include "Platform/ImageIO/ImageDestination.h"

namespace apptest {

// A w x h picture of one colour (grey unless told) saved by Qt in the format its name (or `type`)
// names.
inline ns::URL savedPicture(const QTemporaryDir& dir, const std::string& name, int w, int h,
                            QImage::Format format = QImage::Format_RGB32, const char* type = nullptr,
                            QColor colour = Qt::gray) {
    QImage picture(w, h, format);
    picture.fill(colour);
    const QString path = dir.filePath(QString::fromStdString(name));
    EXPECT_TRUE(picture.save(path, type));
    return ns::URL::fileURLWithPath(path.toStdString());
}

// A w x h 8-bit RGB TIFF of one flat value, through the platform's image writer.
inline ns::URL savedTiff(const QTemporaryDir& dir, const std::string& name, size_t w, size_t h, uint8_t value) {
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    auto destination = imageio::ImageDestination::createWithPath(path, "public.tiff", 1);
    destination->addImage(greyBitmap(w, h, value));
    EXPECT_TRUE(destination->finalize());
    return ns::URL::fileURLWithPath(path);
}

}  // namespace apptest
