/*
 * An abstract interface through which callers get shooting data without knowing how it is read or
 * stored.
 */
#pragma once

#include <optional>
#include <string>

#include "Platform/Foundation/Date.h"

// Shooting data of one file; each value is empty when the file does not give it.
class VXExifReaderProtocol {
public:
    // Virtual so that a reader can be deleted through a pointer to this interface.
    virtual ~VXExifReaderProtocol() = default;

    // The value getters are not const, which lets an implementation look a value up on first use
    // and keep it; callers therefore need a non-const reader.
    virtual std::optional<double> orientation() = 0;
    virtual std::optional<double> width() = 0;
    virtual std::optional<double> height() = 0;
    virtual std::optional<double> isoSpeed() = 0;
    virtual std::optional<double> shutterSpeed() = 0;
    virtual std::optional<double> fNumber() = 0;
    virtual std::optional<double> focalLength() = 0;
    virtual std::optional<double> focalLength35() = 0;
    virtual std::optional<double> ev() = 0;
    virtual std::optional<double> minFocalLength() = 0;
    virtual std::optional<double> maxFocalLength() = 0;
    virtual std::optional<double> minShutter() = 0;
    virtual std::optional<double> maxShutter() = 0;
    virtual std::optional<double> aperture() = 0;
    virtual std::optional<double> focusDistance() = 0;
    virtual std::optional<int64_t> bps() = 0;
    virtual std::optional<std::string> cameraName() = 0;
    virtual std::optional<std::string> cameraModel() = 0;
    virtual std::optional<std::string> lensMaker() = 0;
    virtual std::optional<std::string> lensPrettyName() = 0;
    virtual std::optional<ns::Date> date() = 0;
    virtual std::optional<uint64_t> fileSize() = 0;
    virtual std::optional<ns::Date> modificationDate() = 0;
    // Returns a reference, so the implementation must hold the string itself and the caller must
    // not use it after the reader is gone.
    virtual const std::string& path() const = 0;
};
