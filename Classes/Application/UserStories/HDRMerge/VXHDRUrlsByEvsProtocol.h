#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Platform/Foundation/URL.h"

// Who knows each bracket's exposure value: the merge dialog, and the views that ask it through
// their delegates.
class VXHDRUrlsByEvsProtocol {
public:
    virtual ~VXHDRUrlsByEvsProtocol() = default;
    // Nothing until the exposure sort has answered for that bracket.
    virtual std::optional<float> evForURL(const ns::URL& url) const = 0;
};

// The delegate's answer, or nothing without a delegate.
inline std::optional<float> vxEvForURL(const std::weak_ptr<VXHDRUrlsByEvsProtocol>& delegate, const ns::URL& url) {
    const auto d = delegate.lock();
    return d ? d->evForURL(url) : std::nullopt;
}
