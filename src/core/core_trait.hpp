// Shared contract of every method core: the error type, the result type, the
// uniform-spacing test and the dense linear solver. (The piecewise cores find
// their segments through lookup.hpp.)
//
// Cores are plain data plus functions. They never throw (only allocation can,
// and the front ends catch std::bad_alloc at their boundary), never print and
// never call into a front end: every failure is a CoreError value. A NaN that
// a sort or search would have to order is refused at fit, so no search meets
// one.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace curvanta {

enum class ErrorKind { NotFitted, LengthMismatch, EmptyInput, NotDistinct, InvalidInput };

// One of five kinds, each rendering a fixed template. The constant texts are
// string literals owned by the caller's code; only InvalidInput owns text.
class CoreError {
public:
    static CoreError not_fitted(const char* hint);
    static CoreError length_mismatch(const char* first, const char* second, std::uint64_t first_len,
                                     std::uint64_t second_len);
    static CoreError empty_input(const char* what);
    static CoreError not_distinct(const char* what);
    static CoreError invalid(std::string message);

    ErrorKind kind() const noexcept { return kind_; }
    std::string message() const;

private:
    CoreError(ErrorKind kind, const char* first, const char* second, std::uint64_t a, std::uint64_t b,
              std::string text);

    ErrorKind kind_;
    const char* first_;
    const char* second_;
    std::uint64_t first_len_;
    std::uint64_t second_len_;
    std::string text_;
};

template <class T>
class [[nodiscard]] Result {
public:
    // Implicit on purpose: `return x;` and `return CoreError::...;`.
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(CoreError e) : v_(std::in_place_index<1>, std::move(e)) {}
    Result() requires std::same_as<T, std::monostate> {}

    explicit operator bool() const noexcept { return v_.index() == 0; }
    const T& value() const& { return *std::get_if<0>(&v_); }
    T&& value() && { return std::move(*std::get_if<0>(&v_)); }
    const CoreError& error() const& { return *std::get_if<1>(&v_); }

    // Passes a failure on to a caller with another result type.
    template <class U>
    Result<U> failure() const {
        return error();
    }

private:
    std::variant<T, CoreError> v_;
};

using Status = Result<std::monostate>;

// 1/h when the knots are uniformly spaced within |h| * 1e-10 + 2^-52,
// nothing otherwise (fewer than three knots never count). The absolute term
// lets knots on tiny scales pass with spacings that differ by far more than
// 1e-10 of h: the piecewise lookups only take the index arithmetic as a
// proposal that the knots confirm.
std::optional<double> detect_uniform_spacing(std::span<const double> knots);

// The same test within |h| * 1e-10 alone, for callers whose results rest on
// the spacing itself (the RBF recurrence over uniform centres).
std::optional<double> detect_relatively_uniform_spacing(std::span<const double> knots);

// The knot test of the fits that take x as given: "x values must not contain
// NaN" first, wherever the NaN sits, then "x values must be finite", then "x
// values must be strictly increasing".
Status check_increasing_knots(std::span<const double> x);

// The checks a batch evaluation starts with, in most cores: fitted (else
// "Interpolator not fitted. <hint>"), then as many outputs as inputs.
Status check_batch(bool fitted, const char* hint, std::size_t inputs, std::size_t outputs);

// The x test of the fits that take x in any order: "x values must not contain
// NaN", then "x values must be finite", wherever the offending value sits.
Status check_finite_x(std::span<const double> x);

// check_finite_x, then NotDistinct "x values" when two x compare equal (-0.0
// equals 0.0). O(n) on ascending x, O(n log n) otherwise; x keeps its order.
Status check_distinct_x(std::span<const double> x);

// The knots of the fits that take x in any order, with the values that go
// with them: check_finite_x, then x sorted (a stable sort) with every
// vector of `with` moved along, then NotDistinct "x values" when two x
// compare equal (-0.0 equals 0.0). O(n) on strictly increasing x, O(n log n)
// otherwise. On success x is strictly increasing; on failure the vectors may
// be reordered (they are the fit's own copies).
Status sort_points(std::vector<double>& x, std::initializer_list<std::vector<double>*> with);

// The first checks of a fit or restore that pairs the nodes x with one value
// each: "x and <values> must have the same length (n vs m)", then "<both>
// cannot be empty", then check_distinct_x.
Status check_nodes(std::span<const double> x, std::size_t values_size, const char* values, const char* both);

// Calculus, the same rules in every core:
// - derivative(x, order) differentiates the interpolant exactly as eval
//   evaluates it (the same piece, the same range rules and errors). Order 0
//   gives eval(x)'s bits; an order above the degree of what holds x gives
//   0.0; a NaN x gives NaN. derivative_many checks as eval_many does and gives
//   each point the bits of derivative(x, order).
// - integrate(a, b) integrates the interpolant as it evaluates, outside the
//   data too where eval answers there. b < a gives -integrate(b, a), a == b
//   zero; a NaN bound gives NaN (as a NaN query does); an infinite bound is
//   refused by check_integration_bounds.
// Every core declares them with this line among its public members.
#define CURVANTA_CALCULUS_MEMBERS                                                                         \
    Result<double> derivative(double x, std::uint64_t order) const;                                       \
    Status derivative_many(std::span<const double> xs, std::uint64_t order, std::span<double> out) const; \
    Result<double> integrate(double a, double b) const;

// Evaluation and calculus, in the cores whose eval is not inline.
#define CURVANTA_EVALUATION_MEMBERS                                            \
    Result<double> eval(double x) const;                                       \
    Status eval_many(std::span<const double> xs, std::span<double> out) const; \
    CURVANTA_CALCULUS_MEMBERS

// "integration bounds must be finite, got a = <a>, b = <b>" for an infinite
// a or b; NaN passes (the caller answers NaN).
Status check_integration_bounds(double a, double b);

// The calculus rule for bounds shared by every core: an infinite bound is an
// error, a NaN bound gives NaN, a == b gives 0, and b < a the negative of the
// integral over [b, a]. `over` integrates over an ordered, finite [lo, hi]
// with lo < hi.
template <class Over>
Result<double> oriented_integral(double a, double b, Over over) {
    if (Status s = check_integration_bounds(a, b); !s) return s.failure<double>();
    if (a != a || b != b) return a + b;  // NaN
    if (a == b) return 0.0;
    if (b < a) return -over(b, a);
    return over(a, b);
}

// floor(t) as an index: negative values and NaN give 0, values beyond the
// 64-bit range the largest index. Callers clamp to their last segment.
std::uint64_t saturating_floor_index(double t) noexcept;

// Dense Gaussian elimination with partial pivoting, rows held separately.
// Consumes its arguments. Fails with "Singular matrix near pivot {k}" when a
// pivot's magnitude is below the absolute threshold 1e-12.
Result<std::vector<double>> solve_linear_system(std::vector<std::vector<double>> a, std::vector<double> b);

// The same elimination on one contiguous row-major n x n block (n = b.size(),
// a.size() == n * n), done in place. Every matrix element sees the same
// operations in the same order as in solve_linear_system, so the solution,
// and the pivot at which a singular system fails, are the same bits.
Result<std::vector<double>> solve_linear_system_contiguous(std::vector<double> a, std::vector<double> b);

}  // namespace curvanta
