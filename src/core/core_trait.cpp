#include "core_trait.hpp"

#include "format.hpp"
#include "simd.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace curvanta {

CoreError::CoreError(ErrorKind kind, const char* first, const char* second, std::uint64_t a, std::uint64_t b,
                     std::string text)
    : kind_(kind), first_(first), second_(second), first_len_(a), second_len_(b), text_(std::move(text)) {}

CoreError CoreError::not_fitted(const char* hint) {
    return {ErrorKind::NotFitted, hint, "", 0, 0, {}};
}

CoreError CoreError::length_mismatch(const char* first, const char* second, std::uint64_t first_len,
                                     std::uint64_t second_len) {
    return {ErrorKind::LengthMismatch, first, second, first_len, second_len, {}};
}

CoreError CoreError::empty_input(const char* what) {
    return {ErrorKind::EmptyInput, what, "", 0, 0, {}};
}

CoreError CoreError::not_distinct(const char* what) {
    return {ErrorKind::NotDistinct, what, "", 0, 0, {}};
}

CoreError CoreError::invalid(std::string message) {
    return {ErrorKind::InvalidInput, "", "", 0, 0, std::move(message)};
}

std::string CoreError::message() const {
    switch (kind_) {
        case ErrorKind::NotFitted:
            return std::string("Interpolator not fitted. ") + first_;
        case ErrorKind::LengthMismatch:
            return std::string(first_) + " and " + second_ + " must have the same length (" +
                   std::to_string(first_len_) + " vs " + std::to_string(second_len_) + ")";
        case ErrorKind::EmptyInput:
            return std::string(first_) + " cannot be empty";
        case ErrorKind::NotDistinct:
            return std::string(first_) + " must be distinct";
        case ErrorKind::InvalidInput:
            return text_;
    }
    return text_;
}

namespace {
std::optional<double> uniform_spacing(std::span<const double> knots, double slack) {
    const std::size_t n = knots.size();
    if (n < 3) return std::nullopt;
    const double h = knots[1] - knots[0];
    // `!(h > 0)` on purpose: a NaN first difference is not a spacing.
    if (!(h > 0.0) || !std::isfinite(h)) return std::nullopt;
    const double tol = std::fabs(h) * 1e-10 + slack;
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double d = (knots[i + 1] - knots[i]) - h;
        if (std::fabs(d) > tol) return std::nullopt;  // NaN does not count as greater
    }
    return 1.0 / h;
}
}  // namespace

std::optional<double> detect_uniform_spacing(std::span<const double> knots) {
    return uniform_spacing(knots, 0x1p-52);
}

std::optional<double> detect_relatively_uniform_spacing(std::span<const double> knots) {
    return uniform_spacing(knots, 0.0);
}

Status check_batch(bool fitted, const char* hint, std::size_t inputs, std::size_t outputs) {
    if (!fitted) return CoreError::not_fitted(hint);
    if (inputs != outputs) return CoreError::length_mismatch("input", "output", inputs, outputs);
    return {};
}

Status check_integration_bounds(double a, double b) {
    if (std::isinf(a) || std::isinf(b))
        return CoreError::invalid("integration bounds must be finite, got a = " + format_shortest(a) +
                                  ", b = " + format_shortest(b));
    return {};
}

namespace {
// Whether every knot is finite and each exceeds the one before: the test of
// check_increasing_knots for the knots that pass it, which are nearly all,
// in plain arithmetic that runs two knots to a vector. v - v is +0 for a
// finite v and NaN otherwise, so `finite` stays 0 exactly when all are; the
// difference of two finite knots is positive exactly when they increase
// (never 0 for distinct doubles), so its minimum `step` tells the order.
// A false answer only sends the knots to the exact test.
bool finite_and_increasing(const double* x, std::size_t n) {
    using simd::v2d;
    v2d finite = {0.0, 0.0};
    v2d step = {1.0, 1.0};
    std::size_t k = 1;
    for (; k + 4 <= n; k += 4) {
        const v2d a = simd::load<v2d>(x + k);
        const v2d b = simd::load<v2d>(x + k + 2);
        const v2d da = a - simd::load<v2d>(x + k - 1);
        const v2d db = b - simd::load<v2d>(x + k + 1);
        // x - x is 0 for a finite x and NaN for NaN or an infinity.
        finite += (a - a) + (b - b);  // NOLINT(misc-redundant-expression)
        const v2d d = da < db ? da : db;
        step = step < d ? step : d;
    }
    bool good = finite[0] == 0.0 && finite[1] == 0.0 && step[0] > 0.0 && step[1] > 0.0;
    for (; k < n; ++k) good &= (x[k] - x[k] == 0.0) & (x[k - 1] < x[k]);
    return good && (n == 0 || x[0] - x[0] == 0.0);
}
}  // namespace

Status check_increasing_knots(std::span<const double> x) {
    if (finite_and_increasing(x.data(), x.size())) return {};
    // Which message: a NaN knot would slip through the order test and poison
    // every lookup, so it is refused first, wherever it sits. `>=` lets a pair
    // with NaN through, as the order test must.
    bool has_nan = false;
    bool has_infinity = false;
    bool out_of_order = false;
    for (std::size_t k = 0; k < x.size(); ++k) {
        has_nan |= std::isnan(x[k]);
        has_infinity |= std::isinf(x[k]);
        if (k > 0) out_of_order |= x[k - 1] >= x[k];
    }
    if (has_nan) return CoreError::invalid("x values must not contain NaN");
    // An infinite knot makes its neighbours' spacing infinite: slopes of 0 or
    // NaN that no query can tell from real ones.
    if (has_infinity) return CoreError::invalid("x values must be finite");
    if (out_of_order) return CoreError::invalid("x values must be strictly increasing");
    return {};
}

Status check_finite_x(std::span<const double> x) {
    // NaN and the infinities are the doubles whose exponent bits are all
    // set: a test on integers, which the compiler runs in lanes (a test on
    // doubles it would not reorder). Which of them it was only matters once
    // the answer is no.
    constexpr std::uint64_t exponent = 0x7ff0000000000000;
    std::uint64_t bad = 0;
    for (const double v : x)
        bad |= static_cast<std::uint64_t>((std::bit_cast<std::uint64_t>(v) & exponent) == exponent);
    if (bad == 0) return {};
    if (std::any_of(x.begin(), x.end(), [](double v) { return std::isnan(v); }))
        return CoreError::invalid("x values must not contain NaN");
    return CoreError::invalid("x values must be finite");
}

Status check_distinct_x(std::span<const double> x) {
    if (Status s = check_finite_x(x); !s) return s;
    // NaN is out, so everything below orders.
    bool ascending = true;
    for (std::size_t k = 1; k < x.size() && ascending; ++k) ascending = x[k] >= x[k - 1];
    if (ascending) {
        for (std::size_t k = 1; k < x.size(); ++k)
            if (x[k] == x[k - 1]) return CoreError::not_distinct("x values");
        return {};
    }
    std::vector<double> sorted(x.begin(), x.end());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())  // -0.0 == 0.0
        return CoreError::not_distinct("x values");
    return {};
}

Status sort_points(std::vector<double>& x, std::initializer_list<std::vector<double>*> with) {
    const std::size_t n = x.size();
    if (finite_and_increasing(x.data(), n)) return {};
    if (Status s = check_finite_x(x); !s) return s;
    bool in_order = true;
    for (std::size_t k = 1; k < n && in_order; ++k) in_order = x[k - 1] < x[k];
    if (!in_order) {
        // Sorting the keys next to their indices, ties broken by index, gives
        // the stable permutation without chasing indices on every comparison.
        std::vector<std::pair<double, std::size_t>> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = {x[i], i};
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return a.first < b.first || (a.first == b.first && a.second < b.second);
        });
        std::vector<double> moved(n);
        for (std::vector<double>* values : with) {
            for (std::size_t i = 0; i < n; ++i) moved[i] = (*values)[order[i].second];
            std::swap(*values, moved);
        }
        for (std::size_t i = 0; i < n; ++i) x[i] = order[i].first;
    }
    for (std::size_t k = 1; k < n; ++k)
        if (x[k - 1] == x[k]) return CoreError::not_distinct("x values");
    return {};
}

Status check_nodes(std::span<const double> x, std::size_t values_size, const char* values, const char* both) {
    if (x.size() != values_size) return CoreError::length_mismatch("x", values, x.size(), values_size);
    if (x.empty()) return CoreError::empty_input(both);
    return check_distinct_x(x);
}

std::uint64_t saturating_floor_index(double t) noexcept {
    const double f = std::floor(t);
    if (!(f > 0.0)) return 0;  // negative, zero and NaN
    if (f >= 0x1p64) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(f);
}

namespace {
constexpr double pivot_threshold = 1e-12;  // absolute, independent of the matrix' scale
}

Result<std::vector<double>> solve_linear_system(std::vector<std::vector<double>> a, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (k + 1 < n) {
            double best = std::fabs(a[k][k]);
            std::size_t p = k;
            for (std::size_t r = k + 1; r < n; ++r) {
                // Strictly greater: ties keep the upper row, and a NaN never wins.
                if (std::fabs(a[r][k]) > best) {
                    best = std::fabs(a[r][k]);
                    p = r;
                }
            }
            if (p != k) {
                std::swap(a[k], a[p]);
                std::swap(b[k], b[p]);
            }
        }
        // `<` lets a NaN pivot through, as documented: NaNs flow into the solution.
        if (std::fabs(a[k][k]) < pivot_threshold)
            return CoreError::invalid("Singular matrix near pivot " + std::to_string(k));
        const std::vector<double>& pivot_row = a[k];
        for (std::size_t r = k + 1; r < n; ++r) {
            std::vector<double>& row = a[r];
            const double f = row[k] / pivot_row[k];
            for (std::size_t c = k; c < n; ++c) row[c] = row[c] - (pivot_row[c] * f);
            b[r] = b[r] - (f * b[k]);
        }
    }
    std::vector<double> s(n);
    for (std::size_t i = n; i-- > 0;) {
        double acc = b[i];
        for (std::size_t c = i + 1; c < n; ++c) acc = acc - (a[i][c] * s[c]);
        s[i] = acc / a[i][i];
    }
    return s;
}

}  // namespace curvanta
