/*
 * Allocates BulkArray storage: blocks of 2 MiB or more are rounded up to whole 2 MiB units, as
 * aligned_alloc needs, and aligned to them; smaller blocks come from malloc.
 */
#include "bulk_array.hpp"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace curvanta {

namespace {
constexpr std::size_t huge_page = std::size_t{2} << 20;
}

void* allocate_bulk(std::size_t bytes) {
    void* p = nullptr;
    if (bytes >= huge_page) {
        const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
        // The rounding sum wrapped around, for bytes near the largest size_t.
        if (rounded < bytes) throw std::bad_alloc();
        p = std::aligned_alloc(huge_page, rounded);
#if defined(MADV_HUGEPAGE)
        // Only advice: where huge pages are off or exhausted, 4 KiB pages serve.
        if (p != nullptr) (void)madvise(p, rounded, MADV_HUGEPAGE);
#endif
    } else {
        p = std::malloc(bytes == 0 ? 1 : bytes);
    }
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace curvanta
