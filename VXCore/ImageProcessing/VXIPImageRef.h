#pragma once

#include <memory>

class VXIPImage;
class VXImageProtocol;

// A framework image as the interface the application holds, for callers that cannot see the
// image class itself.
std::shared_ptr<VXImageProtocol> VXImageProtocolOf(const std::shared_ptr<VXIPImage>& image);
