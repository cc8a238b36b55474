#include <Platform/ImageIO/MagickCacheBudget.h>

namespace imageio {

// A file of its own: the library's readers that share the lock link only this.
std::recursive_mutex& magickCacheBudget() {
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace imageio
