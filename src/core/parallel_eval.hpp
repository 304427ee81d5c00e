// eval_many over the pool, for both front ends: a large batch is cut into
// chunks and each chunk is one call of the core's own eval_many.
//
// Every core computes each point with the same operations whichever batch
// path it takes (sorted sweep, uniform index, search; RBF's recurrence groups;
// Chebyshev's Clenshaw blocks), so a chunk gives the bits that the whole
// batch would. Chunks are whole multiples of parallel_chunk_align points, so
// that the block schedules that start at the batch's first point (Chebyshev's
// blocks of 32, the linear core's sortedness blocks) see the same blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "core_trait.hpp"
#include "thread_pool.hpp"

namespace curvanta {

// Below this many points a batch runs on the calling thread alone: waking
// workers and joining them costs more than a core spends on it.
inline constexpr std::size_t parallel_threshold = 32768;
inline constexpr std::size_t parallel_chunk_align = 4096;

// The chunk length for n points on `threads` threads: about four chunks per
// thread, so that a slow thread does not hold up the rest.
inline std::size_t parallel_chunk(std::size_t n, std::size_t threads) {
    const std::size_t target = n / (4 * threads) + 1;
    return std::max<std::size_t>(1, (target + parallel_chunk_align - 1) / parallel_chunk_align) *
           parallel_chunk_align;
}

// The core's eval_many, the same result as one call, on up to num_threads()
// threads. On failure the error is the one of the first failing chunk, as one
// call would report it; the values before the failing point are written,
// and later chunks may have written theirs too.
template <class Core>
Status eval_many_parallel(const Core& core, std::span<const double> xs, std::span<double> out) {
    const std::size_t n = xs.size();
    const std::size_t threads = num_threads();
    if (n != out.size() || n <= parallel_threshold || threads < 2) return core.eval_many(xs, out);
    const std::size_t chunk = parallel_chunk(n, threads);
    const std::size_t count = (n + chunk - 1) / chunk;

    struct Work {
        const Core& core;
        std::span<const double> xs;
        std::span<double> out;
        std::size_t chunk;
        std::vector<std::optional<Status>> failures;  // one slot per chunk, empty on success
        std::vector<char> out_of_memory;
    } work{core, xs, out, chunk, std::vector<std::optional<Status>>(count), std::vector<char>(count, 0)};

    run_chunks(
        count,
        [](void* context, std::size_t k) noexcept {
            Work& w = *static_cast<Work*>(context);
            const std::size_t begin = k * w.chunk;
            const std::size_t len = std::min(w.chunk, w.xs.size() - begin);
            try {
                Status s = w.core.eval_many(w.xs.subspan(begin, len), w.out.subspan(begin, len));
                if (!s) w.failures[k].emplace(std::move(s));
            } catch (const std::bad_alloc&) {
                w.out_of_memory[k] = 1;
            }
        },
        &work);

    for (std::size_t k = 0; k < count; ++k) {
        if (work.out_of_memory[k]) throw std::bad_alloc();
        if (work.failures[k]) return *work.failures[k];
    }
    return {};
}

}  // namespace curvanta
