#include "thread_pool.hpp"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace curvanta {
namespace {

std::size_t cpus_available() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<std::size_t>(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

// 0 until first read or set.
std::atomic<std::size_t> thread_limit{0};

// Threads now running curvanta batch work: callers and the workers helping them.
std::atomic<std::size_t> running{0};

struct Job {
    ChunkBody body;
    void* context;
    std::size_t count;
    std::atomic<std::size_t> next{0};
    std::size_t helpers = 0;  // workers inside run(), under the pool's mutex

    // The caller takes chunks until none is left. A helper also leaves when
    // callers that came later have raised the running threads above the
    // limit: the chunks it leaves go to the threads still at it.
    void run(bool helper) noexcept {
        for (;;) {
            if (helper && running.load(std::memory_order_relaxed) > num_threads()) return;
            const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= count) return;
            body(context, k);
        }
    }
};

// Never destroyed: a forked child abandons its parent's copy (see
// forget_pool), whose mutex may have been held at the fork.
struct Pool {
    std::mutex mutex;
    std::condition_variable wake;      // a new job was posted
    std::condition_variable finished;  // a helper left the job
    std::atomic<bool> busy{false};     // one job at a time
    Job* job = nullptr;
    std::size_t generation = 0;
    std::vector<pthread_t> workers;
    bool closing = false;  // the process is exiting: workers leave, no job is posted
};

std::atomic<Pool*> the_pool{nullptr};
std::once_flag fork_handler_once;

// In a forked child only the forking thread exists: the parent's workers,
// its job and whatever locks they held are gone. The child's first parallel
// batch builds a new pool; the old one is left as it was (it may be locked).
void forget_pool() noexcept {
    the_pool.store(nullptr, std::memory_order_relaxed);
    running.store(0, std::memory_order_relaxed);
}

bool take_worker_slot() noexcept {
    const std::size_t limit = num_threads();
    std::size_t now = running.load(std::memory_order_relaxed);
    do {
        if (now >= limit) return false;
    } while (!running.compare_exchange_weak(now, now + 1, std::memory_order_relaxed));
    return true;
}

void* worker_main(void* arg) noexcept {
    Pool& pool = *static_cast<Pool*>(arg);
    std::unique_lock<std::mutex> lock(pool.mutex);
    std::size_t seen = pool.generation;
    for (;;) {
        pool.wake.wait(lock, [&] { return pool.generation != seen || pool.closing; });
        if (pool.closing) return nullptr;
        seen = pool.generation;
        Job* job = pool.job;
        if (job == nullptr || !take_worker_slot()) continue;
        ++job->helpers;
        lock.unlock();
        job->run(true);
        running.fetch_sub(1, std::memory_order_relaxed);
        lock.lock();
        if (--job->helpers == 0) pool.finished.notify_all();
    }
}

// At exit the workers are told to leave and joined, so that nothing of
// theirs is left running while the process tears down its statics, and
// leak checkers see no thread still alive.
void close_pool() noexcept {
    Pool* pool = the_pool.load(std::memory_order_acquire);
    if (pool == nullptr) return;
    std::vector<pthread_t> workers;
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->closing = true;
        workers.swap(pool->workers);
    }
    pool->wake.notify_all();
    for (pthread_t id : workers) pthread_join(id, nullptr);
}

Pool* pool_instance() {
    Pool* pool = the_pool.load(std::memory_order_acquire);
    if (pool != nullptr) return pool;
    std::call_once(fork_handler_once, [] {
        pthread_atfork(nullptr, nullptr, forget_pool);
        std::atexit(close_pool);
    });
    auto* fresh = new Pool;
    if (the_pool.compare_exchange_strong(pool, fresh, std::memory_order_acq_rel)) return fresh;
    delete fresh;  // another thread was first
    return pool;
}

// Starts workers up to `wanted`, under the pool's mutex; a thread that cannot
// be started only means less help.
void grow(Pool& pool, std::size_t wanted) noexcept {
    while (pool.workers.size() < wanted) {
        try {
            pool.workers.reserve(wanted);
        } catch (const std::bad_alloc&) {
            return;
        }
        pthread_t id;
        if (pthread_create(&id, nullptr, worker_main, &pool) != 0) return;
        pool.workers.push_back(id);
    }
}

// Restores the count of running threads on every way out of run_chunks.
struct Running {
    Running() noexcept { running.fetch_add(1, std::memory_order_relaxed); }
    ~Running() { running.fetch_sub(1, std::memory_order_relaxed); }
};

}  // namespace

std::size_t parse_num_threads(const char* text) noexcept {
    if (text == nullptr) return 0;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || errno != 0 || v < 1) return 0;
    while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
    return *end == '\0' ? static_cast<std::size_t>(v) : 0;
}

std::size_t num_threads() noexcept {
    std::size_t n = thread_limit.load(std::memory_order_relaxed);
    if (n != 0) return n;
    std::size_t from_env = parse_num_threads(std::getenv("CURVANTA_NUM_THREADS"));
    n = from_env != 0 ? from_env : cpus_available();
    std::size_t unset = 0;
    thread_limit.compare_exchange_strong(unset, n, std::memory_order_relaxed);
    return thread_limit.load(std::memory_order_relaxed);
}

void set_num_threads(std::size_t n) noexcept {
    thread_limit.store(n < 1 ? 1 : n, std::memory_order_relaxed);
}

void run_chunks(std::size_t count, ChunkBody body, void* context) {
    const std::size_t threads = num_threads();
    Running self;
    Pool* pool = count > 1 && threads > 1 ? pool_instance() : nullptr;
    bool expected = false;
    if (pool == nullptr || !pool->busy.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
        for (std::size_t k = 0; k < count; ++k) body(context, k);
        return;
    }
    Job job{body, context, count};
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        if (!pool->closing) {
            grow(*pool, std::min(threads, count) - 1);
            pool->job = &job;
            ++pool->generation;
        }
    }
    pool->wake.notify_all();
    job.run(false);
    {
        // No worker joins once the job is withdrawn; wait for those inside.
        std::unique_lock<std::mutex> lock(pool->mutex);
        pool->job = nullptr;
        pool->finished.wait(lock, [&] { return job.helpers == 0; });
    }
    pool->busy.store(false, std::memory_order_release);
}

}  // namespace curvanta
