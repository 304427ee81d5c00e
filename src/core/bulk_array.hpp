// Storage for the large fitted tables of the cores (spline segments,
// quadratic coefficients): a fixed number of trivially copyable elements,
// left uninitialised because the fit writes every one of them.
//
// Blocks of megabytes are placed on 2 MiB boundaries and, on Linux, offered
// transparent huge pages. A million-knot spline table is 40 MB: with 4 KiB
// pages its first touch costs ten thousand page faults, which on virtual
// machines dominates the whole fit; with huge pages it costs twenty.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

namespace curvanta {

// At least `bytes` bytes, suitably aligned for any scalar; throws
// std::bad_alloc when the memory is not there. Release with std::free.
void* allocate_bulk(std::size_t bytes);

template <class T>
class BulkArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    BulkArray() = default;
    explicit BulkArray(std::size_t n) : data_(static_cast<T*>(allocate_bulk(checked_bytes(n)))), size_(n) {}
    BulkArray(BulkArray&& other) noexcept
        : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
    BulkArray& operator=(BulkArray&& other) noexcept {
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    // A copy of a core (the C interface's copy) copies its tables.
    BulkArray(const BulkArray& other) {
        if (other.size_ == 0) return;
        data_.reset(static_cast<T*>(allocate_bulk(checked_bytes(other.size_))));
        size_ = other.size_;
        std::memcpy(data_.get(), other.data_.get(), size_ * sizeof(T));
    }
    BulkArray& operator=(const BulkArray& other) {
        if (this != &other) *this = BulkArray(other);
        return *this;
    }

    std::size_t size() const noexcept { return size_; }
    T* data() noexcept { return data_.get(); }
    const T* data() const noexcept { return data_.get(); }
    T& operator[](std::size_t i) noexcept { return data_.get()[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_.get()[i]; }
    std::span<const T> view() const noexcept { return {data_.get(), size_}; }

private:
    struct Free {
        void operator()(T* p) const noexcept { std::free(p); }
    };
    static std::size_t checked_bytes(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return n * sizeof(T);
    }

    std::unique_ptr<T, Free> data_;
    std::size_t size_ = 0;
};

}  // namespace curvanta
