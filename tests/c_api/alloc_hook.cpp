// The allocation hook of alloc_hook.h. It replaces the process's operator
// new and delete, malloc, aligned_alloc and free, and hands every request on
// to the allocator that would have served it: AddressSanitizer's (or
// ThreadSanitizer's) when that runtime is in the process, which then still
// sees every block, else glibc's. Built without sanitizer instrumentation:
// it runs before a sanitizer's runtime has started.
#include "alloc_hook.h"

#include <link.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
void* __interceptor_malloc(std::size_t size) __attribute__((weak));
void* __interceptor_memalign(std::size_t alignment, std::size_t size) __attribute__((weak));
void __interceptor_free(void* p) __attribute__((weak));
}

namespace {

void* real_malloc(std::size_t size) noexcept {
    return __interceptor_malloc != nullptr ? __interceptor_malloc(size) : __libc_malloc(size);
}

void* real_memalign(std::size_t alignment, std::size_t size) noexcept {
    return __interceptor_memalign != nullptr ? __interceptor_memalign(alignment, size)
                                             : __libc_memalign(alignment, size);
}

void real_free(void* p) noexcept {
    if (__interceptor_free != nullptr)
        __interceptor_free(p);
    else
        __libc_free(p);
}

// The code range of the watched library: malloc and aligned_alloc count
// only when called from there.
std::atomic<std::uintptr_t> watch_begin{0};
std::atomic<std::uintptr_t> watch_end{0};

std::atomic<long> counted{0};  // since the last arm
std::atomic<long> fail_at{0};  // 0: nothing fails
std::atomic<bool> fail_later{false};
std::atomic<long> failed{0};
std::atomic<long> live{0};

bool watched(const void* caller) noexcept {
    const auto a = reinterpret_cast<std::uintptr_t>(caller);
    return a >= watch_begin.load(std::memory_order_relaxed) && a < watch_end.load(std::memory_order_relaxed);
}

// Counts one allocation; null when it is the one to fail.
void* counted_allocation(std::size_t size, std::size_t alignment) noexcept {
    const long n = counted.fetch_add(1) + 1;
    const long k = fail_at.load();
    if (k != 0 && (n == k || (n > k && fail_later.load()))) {
        failed.fetch_add(1);
        return nullptr;
    }
    void* p = alignment <= alignof(std::max_align_t) ? real_malloc(size) : real_memalign(alignment, size);
    if (p != nullptr) live.fetch_add(1);
    return p;
}

void* new_block(std::size_t size, std::size_t alignment = 0) {
    void* p = counted_allocation(size == 0 ? 1 : size, alignment);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* new_block_nothrow(std::size_t size, std::size_t alignment = 0) noexcept {
    return counted_allocation(size == 0 ? 1 : size, alignment);
}

void delete_block(void* p) noexcept {
    if (p == nullptr) return;
    live.fetch_sub(1);
    real_free(p);
}

// The live blocks that the watched library took from malloc and
// aligned_alloc, so that their free counts wherever it is called from: a
// return address cannot tell, since the C++ runtime frees its exception
// objects in a tail call that returns into the library. An open-addressing
// table; the library holds few such blocks (its large tables) at a time.
constexpr std::size_t table_bits = 14;
constexpr std::size_t table_size = std::size_t{1} << table_bits;
void* const vacated = reinterpret_cast<void*>(1);
std::atomic<void*> table[table_size];

std::size_t slot_of(const void* p) noexcept {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >>
                                    (64 - table_bits));
}

void remember(void* p) noexcept {
    for (std::size_t i = 0, s = slot_of(p); i < table_size; ++i, s = (s + 1) % table_size) {
        void* seen = table[s].load();
        if ((seen == nullptr || seen == vacated) && table[s].compare_exchange_strong(seen, p)) return;
    }
    std::abort();  // more live blocks than the table holds: make it larger
}

bool forget(void* p) noexcept {
    for (std::size_t i = 0, s = slot_of(p); i < table_size; ++i, s = (s + 1) % table_size) {
        void* seen = table[s].load();
        if (seen == nullptr) return false;
        if (seen == p) return table[s].compare_exchange_strong(seen, vacated);
    }
    return false;
}

// A C allocator call from the watched library.
void* c_allocation(std::size_t size, std::size_t alignment) noexcept {
    void* p = counted_allocation(size, alignment);
    if (p == nullptr)
        errno = ENOMEM;
    else
        remember(p);
    return p;
}

struct Segment {
    std::uintptr_t address, begin, end;
};

int find_segment(dl_phdr_info* info, std::size_t, void* data) {
    auto* s = static_cast<Segment*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
        if (s->address >= begin && s->address < begin + ph.p_memsz) {
            s->begin = begin;
            s->end = begin + ph.p_memsz;
            return 1;
        }
    }
    return 0;
}

}  // namespace

extern "C" {

int alloc_hook_watch(const void* address) {
    Segment s{reinterpret_cast<std::uintptr_t>(address), 0, 0};
    if (dl_iterate_phdr(find_segment, &s) == 0) return 0;
    watch_begin.store(s.begin);
    watch_end.store(s.end);
    return 1;
}

void alloc_hook_arm(long k, int persistent) {
    fail_at.store(0);
    counted.store(0);
    failed.store(0);
    fail_later.store(persistent != 0);
    fail_at.store(k);
}

long alloc_hook_disarm(void) {
    fail_at.store(0);
    return failed.load();
}

long alloc_hook_count(void) {
    return counted.load();
}

long alloc_hook_live(void) {
    return live.load();
}

void* malloc(std::size_t size) noexcept {
    if (!watched(__builtin_return_address(0))) return real_malloc(size);
    return c_allocation(size, 0);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    if (!watched(__builtin_return_address(0))) return real_memalign(alignment, size);
    return c_allocation(size, alignment);
}

void free(void* p) noexcept {
    if (p != nullptr && forget(p)) live.fetch_sub(1);
    real_free(p);
}

}  // extern "C"

void* operator new(std::size_t size) {
    return new_block(size);
}
void* operator new[](std::size_t size) {
    return new_block(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return new_block(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return new_block(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return new_block_nothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return new_block_nothrow(size);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return new_block_nothrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return new_block_nothrow(size, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept {
    delete_block(p);
}
void operator delete[](void* p) noexcept {
    delete_block(p);
}
void operator delete(void* p, std::size_t) noexcept {
    delete_block(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    delete_block(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    delete_block(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    delete_block(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    delete_block(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    delete_block(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    delete_block(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    delete_block(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    delete_block(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    delete_block(p);
}
