/* A test-only allocation hook: counts the allocations the library makes and
 * makes one of them, or every one from it on, fail. Built into the C test of
 * failing allocations, and as a shared object that a Python test preloads;
 * never part of the library.
 *
 * An allocation of the library is every operator new of the process (the
 * interpreter and the C runtime never call it, so in a process driving the
 * library each one is the library's or the C++ runtime's on its behalf) and
 * each call of malloc or aligned_alloc made from the library's own code.
 * Frees of either kind are matched, so that the balance of live blocks shows
 * a leak without a leak checker. */
#ifndef CURVANTA_ALLOC_HOOK_H
#define CURVANTA_ALLOC_HOOK_H

#ifdef __cplusplus
extern "C" {
#endif

#define ALLOC_HOOK_API __attribute__((visibility("default")))

/* Counts the C allocator calls made from the shared object that holds
 * `address`; until then only operator new counts. 0 when no loaded object
 * holds it. */
ALLOC_HOOK_API int alloc_hook_watch(const void* address);

/* Restarts the count; from now on the `k`-th allocation fails (operator new
 * throws std::bad_alloc, malloc and aligned_alloc return NULL), and with
 * `persistent` every later one too. k = 0 only counts. */
ALLOC_HOOK_API void alloc_hook_arm(long k, int persistent);

/* Stops failing and returns how many allocations failed since alloc_hook_arm. */
ALLOC_HOOK_API long alloc_hook_disarm(void);

/* Allocations counted since alloc_hook_arm (failed ones included). */
ALLOC_HOOK_API long alloc_hook_count(void);

/* Blocks allocated and not yet freed, of those the hook counts, since the
 * process began. */
ALLOC_HOOK_API long alloc_hook_live(void);

#ifdef __cplusplus
}
#endif

#endif /* CURVANTA_ALLOC_HOOK_H */
