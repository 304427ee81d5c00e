// The process-wide pool behind parallel batches, and the number of threads
// that parallel work may use.
//
// A small pool of our own rather than OpenMP: GCC's libgomp leaves a forked
// child with a runtime whose threads are gone, so the child's first parallel
// region hangs, and a Python process forks whenever multiprocessing or a Dask
// nanny starts a worker. Here a fork handler makes the child forget the
// parent's workers (they do not exist in it); the child starts its own on its
// first parallel batch.
//
// One batch owns the pool at a time. A caller that finds it busy runs its
// work itself, and a worker joins a batch only while the threads running
// curvanta work (callers included) number fewer than num_threads(): many
// callers at once (Dask's threaded scheduler) do not multiply the threads.
#pragma once

#include <cstddef>

namespace curvanta {

// The threads that parallel work may use, at least 1. Until set, the value of
// the environment variable CURVANTA_NUM_THREADS (a positive integer) read on
// first use, otherwise the number of CPUs this process may run on.
std::size_t num_threads() noexcept;
void set_num_threads(std::size_t n) noexcept;  // n >= 1, checked by the callers

// Parses a CURVANTA_NUM_THREADS value: a decimal integer >= 1, surrounding
// blanks allowed; 0 for anything else.
std::size_t parse_num_threads(const char* text) noexcept;

// Runs body(context, k) once for every k in [0, count), spread over the pool
// and the calling thread; returns when all have run. body must not throw.
// The order in which the k run is unspecified: each must write only its own
// results.
using ChunkBody = void (*)(void* context, std::size_t k) noexcept;
void run_chunks(std::size_t count, ChunkBody body, void* context);

}  // namespace curvanta
