// Batches over the pool, for both front ends: a large batch is cut into
// chunks and each chunk is one call of the core's own batch function
// (eval_many, derivative_many).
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
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "core_trait.hpp"
#include "extrapolation.hpp"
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

// Runs `batch(begin, len)` (a Status) over the chunks of n points on up to
// num_threads() threads; a batch of parallel_threshold points or fewer is
// one call on the calling thread. On failure the error is the one of the
// first failing chunk, as one call would report it; the values before the
// failing point are written, and later chunks may have written theirs too.
template <class Batch>
Status parallel_batch(std::size_t n, Batch&& batch) {
    const std::size_t threads = num_threads();
    if (n <= parallel_threshold || threads < 2) return batch(std::size_t{0}, n);
    const std::size_t chunk = parallel_chunk(n, threads);
    const std::size_t count = (n + chunk - 1) / chunk;

    struct Work {
        Batch& batch;
        std::size_t n;
        std::size_t chunk;
        std::vector<std::optional<Status>> failures;  // one slot per chunk, empty on success
        std::vector<char> out_of_memory;
    } work{batch, n, chunk, std::vector<std::optional<Status>>(count), std::vector<char>(count, 0)};

    run_chunks(
        count,
        [](void* context, std::size_t k) noexcept {
            Work& w = *static_cast<Work*>(context);
            const std::size_t begin = k * w.chunk;
            try {
                Status s = w.batch(begin, std::min(w.chunk, w.n - begin));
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

// The core's eval_many under its out-of-range rule, the same result as one
// call, over the pool.
template <class Core>
Status eval_many_parallel(const Core& core, std::span<const double> xs, std::span<double> out) {
    if (xs.size() != out.size()) return evaluate_many(core, xs, out);
    return parallel_batch(xs.size(), [&](std::size_t begin, std::size_t len) {
        return evaluate_many(core, xs.subspan(begin, len), out.subspan(begin, len));
    });
}

// The core's derivative_many, the same result as one call, over the pool.
template <class Core>
Status derivative_many_parallel(const Core& core, std::span<const double> xs, std::uint64_t order,
                                std::span<double> out) {
    if (xs.size() != out.size()) return differentiate_many(core, xs, order, out);
    return parallel_batch(xs.size(), [&](std::size_t begin, std::size_t len) {
        return differentiate_many(core, xs.subspan(begin, len), order, out.subspan(begin, len));
    });
}

}  // namespace curvanta
