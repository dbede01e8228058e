// The folder tree over the real Linux namespace rebuilt, expanded and cleared many times: it
// holds no more memory and no more descriptors than after the first rounds.

#include "LinuxFaultTest.h"

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RAVELMARK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RAVELMARK_ASAN 1
#endif
#ifdef RAVELMARK_ASAN
#include <sanitizer/allocator_interface.h>
#endif

using namespace ravelmark;
using namespace ravelmark::testing;
namespace fs = std::filesystem;

namespace {

// Bytes the program has allocated and not freed: the sanitizer's count under AddressSanitizer,
// else the C library's.
std::size_t AllocatedBytes() {
#ifdef RAVELMARK_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST_F(LinuxFaultTest, BuildingRebuildingAndClearingManyTimesHoldsNoMoreMemoryNorDescriptors) {
    for (int i = 0; i < 20; ++i) {
        const fs::path dir = fs::path(root) / ("d" + std::to_string(i)) / "inner";
        fs::create_directories(dir);
        for (int k = 0; k < 20; ++k)
            Touch(dir / ("file " + std::to_string(k) + ".txt"));
    }
    fs::create_symlink("d0", fs::path(root) / "link");

    // Many rounds first: containers that the walk reuses reach their final capacities only
    // after a while (a few kilobytes, within the first two hundred rounds here).
    auto round = [&] {
        Walk();
        tree.ClearNodes();
    };
    constexpr int kRounds = 500;
    for (int i = 0; i < 300; ++i)
        round();
    const std::size_t bytes = AllocatedBytes();
    const std::size_t descriptors = OpenDescriptors();
    for (int i = 0; i < kRounds; ++i)
        round();
    // A round makes some 460 nodes; a leak of even one byte a round would show.
    EXPECT_LT(AllocatedBytes(), bytes + kRounds);
    EXPECT_EQ(OpenDescriptors(), descriptors);
    Walk();
    // The root, twenty folders of an inner folder of twenty files, and the link to the first.
    EXPECT_EQ(tree.NodeCount(), 1u + 20u * 22u + 22u);
}

} // namespace
