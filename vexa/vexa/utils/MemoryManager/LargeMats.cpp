/*
 * Hands cv::Mat its pixel memory from mapped large blocks, or from OpenCV's standard allocator
 * below the block threshold. Each UMatData records the allocator that made it, so a release finds
 * the matching deallocate by itself.
 */
#include <vexa/utils/MemoryManager/LargeMats.h>

#include <cstddef>

#include <Platform/Memory/LargeBlocks.h>

namespace vexa {

namespace {

class LargeBlockMatAllocator final : public cv::MatAllocator {
public:
    cv::UMatData* allocate(int dims, const int* sizes, int type, void* data0, size_t* step, cv::AccessFlag flags,
                           cv::UMatUsageFlags usage) const override {
        size_t total = CV_ELEM_SIZE(type);
        for (int i = dims - 1; i >= 0; --i) {
            // Steps are built from the last dimension up: 1000 rows by 2000 columns of CV_8UC3
            // give step[1] = 3, step[0] = 6000 and a total of 6000000 bytes.
            if (step) {
                if (data0 && step[i] != cv::Mat::AUTO_STEP) total = step[i];
                else step[i] = total;
            }
            total *= size_t(sizes[i]);
        }
        const bool large = !data0 && total >= blocks::kLargeBlockBytes;
        if (!data0 && !large) return cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data0, step, flags, usage);
        auto* data = static_cast<uchar*>(data0 ? data0 : blocks::mapLargeBlock(total, false));
        auto* u = new cv::UMatData(this);
        u->data = u->origdata = data;
        u->size = total;
        if (data0) u->flags |= cv::UMatData::USER_ALLOCATED;
        return u;
    }

    bool allocate(cv::UMatData* u, cv::AccessFlag, cv::UMatUsageFlags) const override { return u != nullptr; }

    void deallocate(cv::UMatData* u) const override {
        if (!u) return;
        CV_Assert(u->urefcount == 0 && u->refcount == 0);
        // The size must be the one mapLargeBlock was given; memory the caller supplied is left
        // alone and only its record deleted.
        if (!(u->flags & cv::UMatData::USER_ALLOCATED)) blocks::unmapLargeBlock(u->origdata, u->size);
        delete u;
    }
};

}  // namespace

cv::MatAllocator* largeBlockMatAllocator() {
    static LargeBlockMatAllocator* const allocator = new LargeBlockMatAllocator();
    return allocator;
}

}  // namespace vexa
