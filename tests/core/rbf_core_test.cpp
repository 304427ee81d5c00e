/*
 * Tests a one-dimensional radial-basis interpolator, RbfCore, which is fitted from x and y and
 * then answers eval, eval_many, derivative, derivative_many, integrate and restore. Local helpers
 * write out the kernel table (phi) and the uniform-centre Gaussian recurrence in the same
 * operation order the core is expected to use, so several tests demand identical bits rather than
 * closeness. Other tests pin the exact error messages and the order in which fit, eval_many and
 * restore check their inputs. The parameterised suite runs once per level from every_level(), and
 * one test changes the global thread count and sets it back at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "every_level.hpp"
#include "lane_exp.hpp"
#include "rbf_core.hpp"
#include "thread_pool.hpp"

using namespace curvanta;

namespace {
// The loops over kernels in the tests below use this list of five kernels.
constexpr RbfKernel all_kernels[] = {RbfKernel::Gaussian, RbfKernel::Multiquadric,
                                     RbfKernel::InverseMultiquadric, RbfKernel::ThinPlateSpline,
                                     RbfKernel::Linear};

// The failure is recorded without stopping the test, and the core is returned either way so the
// caller can go on.
RbfCore fitted(RbfKernel kernel, double eps, std::vector<double> x, std::vector<double> y) {
    RbfCore core(kernel, eps);
    Status s = core.fit(std::move(x), std::move(y));
    // The error is read only when s is false, since a successful Status has no error to read.
    EXPECT_TRUE(s) << (s ? "" : s.error().message());
    return core;
}

// Expects fit to fail and returns its message. If fit succeeds it returns an empty string, so the
// caller's EXPECT_EQ on the message also fails.
std::string fit_error(RbfKernel kernel, std::vector<double> x, std::vector<double> y) {
    RbfCore core(kernel, 1.0);
    Status s = core.fit(std::move(x), std::move(y));
    EXPECT_FALSE(s);
    return s ? std::string() : s.error().message();
}

std::vector<double> batch(const RbfCore& core, const std::vector<double>& xs) {
    // The -777.0 fill is a marker: a lane that eval_many never writes keeps it, and then no longer
    // matches the reference.
    std::vector<double> out(xs.size(), -777.0);
    EXPECT_TRUE(core.eval_many(xs, out));
    return out;
}

std::uint64_t bits(double v) {
    // Comparing bit patterns tells -0.0 from 0.0 and checks exact rounding, which == with doubles
    // would not do.
    return std::bit_cast<std::uint64_t>(v);
}

// Maps each double to an integer that rises with its value, then returns the distance between the
// two. Negative patterns are mirrored through min, so -0.0 maps to 0 like +0.0, and the next
// double below it maps to -1. For example, 1.0 and the next double above it are 1 apart.
std::int64_t ulps(double a, double b) {
    const auto key = [](double v) {
        const std::int64_t i = std::bit_cast<std::int64_t>(v);
        return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
    };
    return std::llabs(key(a) - key(b));
}

// The kernel table written out, one IEEE operation per step.
double phi(RbfKernel k, double eps, double d) {
    // Each product is grouped exactly as written, for example (eps2 * r) * r. Bit-for-bit tests
    // compare against this order, so regrouping the products changes the last bits.
    const double r = std::fabs(d);
    const double eps2 = eps * eps;
    switch (k) {
        case RbfKernel::Gaussian:
            // lane_exp::exp is used instead of std::exp so the reference rounds the same way as
            // the core's exponential.
            return lane_exp::exp(-((eps2 * r) * r));
        case RbfKernel::Multiquadric:
            return std::sqrt((eps * r) * (eps * r) + 1.0);
        case RbfKernel::InverseMultiquadric:
            return 1.0 / std::sqrt((eps * r) * (eps * r) + 1.0);
        case RbfKernel::ThinPlateSpline:
            // At d == 0 the value is set to 0, because log(0) is -inf and -inf times 0 would be
            // NaN. At |d| == 1, log gives 0, so the kernel is 0 there too, which
            // ThinPlateSplineAtDistanceOne relies on.
            return d == 0.0 ? 0.0 : std::log(r) * (d * d);
        case RbfKernel::Linear:
            return r;
    }
    // Reached only by an enumerator outside the five cases above.
    return 0.0;
}

// The documented recurrence for one point, as the reference for the batch path.
double recurrence(const std::vector<double>& c, const std::vector<double>& w, double eps, double v) {
    // This needs at least two centres with equal step h = c[1] - c[0]. With c_j = c_m + (j - m) h,
    // the term exp(-eps^2 (t - (j-m) h)^2) equals u0 times a running product of ratios. The first
    // ratio is exp(2 eps^2 h t - e), with e = eps^2 h^2, and each later ratio is the one before
    // times rho = exp(-2e).
    const std::size_t n = c.size();
    const double h = c[1] - c[0];
    const double eps2 = eps * eps;
    const double e = (h * eps2) * h;
    const double rho = lane_exp::exp(-2.0 * e);
    const double g = 1.0 / h;
    const double two = (eps2 + eps2) * h;
    // std::round sends halves away from zero. Negative k and NaN fall through to m = 0, and k past
    // the end clamps to n - 1. For example, with centres 0..4 and v = 2.5, k = 3, m = 3 and t =
    // -0.5.
    const double k = std::round((v - c[0]) * g);
    std::size_t m = 0;
    if (k >= static_cast<double>(n - 1))
        m = n - 1;
    else if (k > 0)
        m = static_cast<std::size_t>(k);
    const double t = v - c[m];
    const double u0 = lane_exp::exp((-t) * (eps2 * t));
    // The sum starts at the nearest centre, goes up, then goes down. The batch result has to
    // follow this exact order of additions to match bit for bit.
    double acc = w[m] * u0;
    if (m + 1 < n) {
        double r = lane_exp::exp((two * t) - e);
        double u = u0 * r;
        acc = acc + (w[m + 1] * u);
        // For j >= m + 2 the ratio is multiplied by rho before it is used, because the ratio for m
        // + 1 was already applied.
        for (std::size_t j = m + 2; j < n; ++j) {
            r = r * rho;
            u = u * r;
            acc = acc + (w[j] * u);
        }
    }
    if (m > 0) {
        double r = lane_exp::exp((t * (-two)) - e);
        double u = u0;
        // j-- > 0 visits m-1 down to 0. Here the ratio is applied first and stepped by rho
        // afterwards.
        for (std::size_t j = m; j-- > 0;) {
            u = u * r;
            acc = acc + (w[j] * u);
            r = r * rho;
        }
    }
    return acc;
}
}  // namespace

TEST(RbfCore, KernelNames) {
    EXPECT_STREQ(kernel_name(RbfKernel::Gaussian), "gaussian");
    EXPECT_STREQ(kernel_name(RbfKernel::Multiquadric), "multiquadric");
    EXPECT_STREQ(kernel_name(RbfKernel::InverseMultiquadric), "inverse_multiquadric");
    EXPECT_STREQ(kernel_name(RbfKernel::ThinPlateSpline), "thin_plate_spline");
    EXPECT_STREQ(kernel_name(RbfKernel::Linear), "linear");
    // This also fixes the numeric value of Linear, so the enumerator order is part of what is
    // tested.
    EXPECT_EQ(static_cast<int>(RbfKernel::Linear), 4);
}

TEST(RbfCore, SinglePoint) {
    // A 1x1 system holds phi(0), which is 1 for these three kernels, so the weight equals y
    // exactly and eval at the centre returns it.
    for (RbfKernel k : {RbfKernel::Gaussian, RbfKernel::Multiquadric, RbfKernel::InverseMultiquadric}) {
        const RbfCore core = fitted(k, 2.0, {3}, {5});
        EXPECT_EQ(core.weights().value(), std::vector<double>({5.0}));
        EXPECT_EQ(core.eval(3).value(), 5.0);
    }
    // The thin plate spline and the linear kernel both give phi(0) = 0, so the 1x1 matrix is zero
    // at its first pivot.
    EXPECT_EQ(fit_error(RbfKernel::ThinPlateSpline, {3}, {5}), "Singular matrix near pivot 0");
    EXPECT_EQ(fit_error(RbfKernel::Linear, {3}, {5}), "Singular matrix near pivot 0");
}

TEST(RbfCore, ThinPlateSplineAtDistanceOne) {
    // With centres 1 apart every entry is 0, as both the diagonal and log(1) vanish. With centres
    // 2 apart the off-diagonal is 4 log 2, so the system can be solved.
    EXPECT_EQ(fit_error(RbfKernel::ThinPlateSpline, {0, 1}, {1, 2}), "Singular matrix near pivot 0");
    const RbfCore core = fitted(RbfKernel::ThinPlateSpline, 1.0, {0, 2}, {1, 2});
    EXPECT_NEAR(core.eval(0).value(), 1.0, 1e-15);
    EXPECT_NEAR(core.eval(2).value(), 2.0, 1e-15);
}

TEST(RbfCore, FitErrorsInOrder) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // The length check comes first: this x holds a NaN, but the length mismatch is what gets
    // reported.
    EXPECT_EQ(fit_error(RbfKernel::Gaussian, {0, nan, 2}, {1, 2}),
              "x and y must have the same length (3 vs 2)");
    EXPECT_EQ(fit_error(RbfKernel::Gaussian, {}, {}), "x and y cannot be empty");
    EXPECT_EQ(fit_error(RbfKernel::Gaussian, {1, 0, 1}, {1, 2, 3}), "x values must be distinct");
    EXPECT_EQ(fit_error(RbfKernel::Gaussian, {0, 1, 1}, {1, 2, 3}), "x values must be distinct");
    // Distinctness is decided by ==, so -0.0 and 0.0 count as the same x.
    EXPECT_EQ(fit_error(RbfKernel::Gaussian, {-0.0, 1, 0.0}, {1, 2, 3}), "x values must be distinct");
    // NaN cannot be ordered by the distinctness test: refused before it, alone too.
    EXPECT_EQ(fit_error(RbfKernel::Gaussian, {nan}, {1}), "x values must not contain NaN");
    // Both 2s are duplicates, yet NaN is reported, so the NaN check comes before the distinctness
    // check. The next case puts NaN ahead of the finiteness check.
    EXPECT_EQ(fit_error(RbfKernel::Linear, {2, nan, 2}, {1, 2, 3}), "x values must not contain NaN");
    EXPECT_EQ(fit_error(RbfKernel::Linear, {2, inf, nan}, {1, 2, 3}), "x values must not contain NaN");
    // An infinite centre made every kernel value at it inf or NaN.
    EXPECT_EQ(fit_error(RbfKernel::Gaussian, {0, inf}, {1, 2}), "x values must be finite");
    EXPECT_EQ(fit_error(RbfKernel::Linear, {-inf, 1, -inf}, {1, 2, 3}), "x values must be finite");
    // Near-duplicates: distinct, but the Gaussian matrix is numerically singular.
    EXPECT_EQ(fit_error(RbfKernel::Gaussian, {0, 1e-9}, {1, 2}), "Singular matrix near pivot 1");
}

TEST(RbfCore, KeepsTheCallersOrder) {
    // Fitting keeps the caller's order of x. Fitting the same data sorted must give the same
    // weights, moved to the matching positions.
    const RbfCore core = fitted(RbfKernel::Linear, 1.0, {2, 0, 1}, {4, 0, 1});
    EXPECT_EQ(core.x_values(), std::vector<double>({2, 0, 1}));
    const RbfCore sorted = fitted(RbfKernel::Linear, 1.0, {0, 1, 2}, {0, 1, 4});
    const std::vector<double> w = core.weights().value();
    const std::vector<double> ws = sorted.weights().value();
    EXPECT_NEAR(w[0], ws[2], 1e-15);
    EXPECT_NEAR(w[1], ws[0], 1e-15);
    EXPECT_NEAR(w[2], ws[1], 1e-15);
}

// Weights: the documented matrix through the row solver, bit for bit; values
// at the centres reproduce y up to rounding; eval is the documented sum.
TEST(RbfCore, WeightsAndValuesFollowTheDocumentedFormulas) {
    // The seed is fixed and centres lie within 1.1 i ± 0.4, so neighbours are at least 0.3 apart.
    // Shuffling ensures no uniform spacing is found, so the batch takes the direct sum.
    std::mt19937_64 gen(9);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    std::vector<double> x(23), y(23);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = 1.1 * static_cast<double>(i) + 0.2 * u(gen);  // well separated, unsorted below
        y[i] = u(gen);
    }
    std::shuffle(x.begin(), x.end(), gen);
    for (RbfKernel k : all_kernels) {
        SCOPED_TRACE(kernel_name(k));
        const double eps = 1.5;
        std::vector<std::vector<double>> a(x.size(), std::vector<double>(x.size()));
        for (std::size_t i = 0; i < x.size(); ++i)
            for (std::size_t j = 0; j < x.size(); ++j) a[i][j] = phi(k, eps, x[i] - x[j]);
        // The matrix built with phi is solved by solve_linear_system. The test demands the core's
        // weights match this solution in every bit.
        const std::vector<double> expected = solve_linear_system(a, y).value();
        const RbfCore core = fitted(k, eps, x, y);
        const std::vector<double> w = core.weights().value();
        for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(bits(w[i]), bits(expected[i])) << i;
        EXPECT_EQ(core.count(), x.size());

        std::vector<double> qs = x;
        // The queries are the centres themselves plus three points off the data.
        qs.insert(qs.end(), {-100.0, 0.123, 55.5});
        const std::vector<double> many = batch(core, qs);
        for (std::size_t i = 0; i < qs.size(); ++i) {
            double acc = 0.0;
            // The reference sum runs over centres in fit order, starting from 0.0.
            for (std::size_t j = 0; j < x.size(); ++j) acc = acc + (w[j] * phi(k, eps, qs[i] - x[j]));
            EXPECT_EQ(bits(core.eval(qs[i]).value()), bits(acc));
            EXPECT_EQ(bits(many[i]), bits(acc));  // no uniform spacing here: the same sum
            if (i < x.size()) {
                EXPECT_NEAR(acc, y[i], 1e-9);
            }
        }
    }
}

TEST(RbfCore, FarFromTheData) {
    const std::vector<double> x{0, 1, 2.5}, y{1, 2, 1.5};
    // At distance 1e3 each Gaussian term underflows to exactly 0. The three other checks expect
    // inverse multiquadric values to fade out and multiquadric and linear values to grow large far
    // out.
    EXPECT_EQ(fitted(RbfKernel::Gaussian, 1.0, x, y).eval(1e3).value(), 0.0);
    EXPECT_LT(std::fabs(fitted(RbfKernel::InverseMultiquadric, 1.0, x, y).eval(1e8).value()), 1e-6);
    EXPECT_GT(std::fabs(fitted(RbfKernel::Multiquadric, 1.0, x, y).eval(1e8).value()), 1e3);
    EXPECT_GT(std::fabs(fitted(RbfKernel::Linear, 1.0, x, y).eval(1e8).value()), 1e3);
}

// Both front ends build their cores through this test; a NaN epsilon made every
// Gaussian and multiquadric value NaN.
TEST(RbfCore, EpsilonMustBePositive) {
    // Tiny and infinite values are accepted. Zero, negative zero, negatives, -inf and NaN all give
    // the same message.
    const double inf = std::numeric_limits<double>::infinity();
    for (double eps : {1.0, 1e-300, inf}) EXPECT_TRUE(check_epsilon(eps)) << eps;
    for (double eps : {0.0, -0.0, -1.0, -inf, std::nan("")}) {
        const Status s = check_epsilon(eps);
        ASSERT_FALSE(s) << eps;
        EXPECT_EQ(s.error().message(), "epsilon must be positive");
    }
}

TEST(RbfCore, UniformSpacingIsTestedInTheGivenOrder) {
    // A step is reported only when the differences in the given order are equal and positive.
    // Descending order and a lone pair of centres give none, and the linear kernel gets a step as
    // well.
    EXPECT_EQ(fitted(RbfKernel::Gaussian, 1.0, {0, 0.5, 1, 1.5}, {1, 2, 3, 4}).spacing(), 0.5);
    EXPECT_EQ(fitted(RbfKernel::Gaussian, 1.0, {0, 1, 2.5}, {1, 2, 3}).spacing(), std::nullopt);
    EXPECT_EQ(fitted(RbfKernel::Gaussian, 1.0, {2, 1, 0}, {1, 2, 3}).spacing(), std::nullopt);
    EXPECT_EQ(fitted(RbfKernel::Gaussian, 1.0, {0, 1}, {1, 2}).spacing(), std::nullopt);
    EXPECT_EQ(fitted(RbfKernel::Linear, 1.0, {0, 1, 2}, {1, 2, 3}).spacing(), 1.0);
}

TEST(RbfCore, GaussianRecurrenceOnUniformCentres) {
    const std::vector<double> y{1, -2, 0.5, 3, 2};
    // Uniform Gaussian centres make eval_many take the recurrence. It is allowed to differ from
    // eval's direct sum by up to 64 ulps, and a NaN query must give NaN.
    const RbfCore core = fitted(RbfKernel::Gaussian, 0.8, {0, 1, 2, 3, 4}, y);
    ASSERT_EQ(core.spacing(), 1.0);
    const std::vector<double> qs{0, 1, 2, 3, 4, -0.5, 0.5, 2.5, -7, 12, 1.7, std::nan("")};
    const std::vector<double> many = batch(core, qs);
    for (std::size_t i = 0; i < qs.size(); ++i) {
        SCOPED_TRACE(qs[i]);
        if (std::isnan(qs[i])) {
            EXPECT_TRUE(std::isnan(many[i]));
            continue;
        }
        EXPECT_LE(ulps(many[i], core.eval(qs[i]).value()), 64);
        if (i < y.size()) {
            EXPECT_NEAR(many[i], y[i], 1e-14);
        }
    }
}

// TEST_P cases in this fixture run once for each level from every_level(), with names taken from
// level_label.
class RbfAtEveryLevel : public AtEveryLevel {};
INSTANTIATE_TEST_SUITE_P(Simd, RbfAtEveryLevel, every_level(), level_label);

// Many points in every nearest-centre bucket, in no particular order; the
// batch must give each point the bits of the documented recurrence.
TEST_P(RbfAtEveryLevel, GaussianRecurrenceMatchesTheWrittenOutStepsBitForBit) {
    // Sizes 3 and 4 cover the shortest runs of the upward and downward loops. Queries range one
    // unit past both ends, which exercises the clamping of the nearest index.
    std::mt19937_64 gen(13);
    for (std::size_t n : {3u, 4u, 17u, 100u}) {
        std::vector<double> c(n), y(n);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (std::size_t i = 0; i < n; ++i) {
            c[i] = -3.0 + 0.25 * static_cast<double>(i);
            y[i] = u(gen);
        }
        const RbfCore core = fitted(RbfKernel::Gaussian, 1.3, c, y);
        ASSERT_TRUE(core.spacing());
        const std::vector<double> w = core.weights().value();
        std::uniform_real_distribution<double> span(c[0] - 1.0, c[n - 1] + 1.0);
        std::vector<double> qs(1000 + n);
        for (double& q : qs) q = span(gen);
        // With step 0.25, c[i] + 0.125 lies exactly halfway, since (v - c0) * 4 = i + 0.5 is
        // exact. The batch must therefore round halves the same way std::round does.
        for (std::size_t i = 0; i < n; ++i) qs[i] = c[i] + 0.125;  // halves round away from zero
        const std::vector<double> many = batch(core, qs);
        for (std::size_t i = 0; i < qs.size(); ++i)
            ASSERT_EQ(bits(many[i]), bits(recurrence(c, w, 1.3, qs[i]))) << "n " << n << " q " << qs[i];
    }
}

// The Gaussian matrix is built in lanes, and on the pool from 512 centres:
// the weights are still those of the written-out matrix, on any thread count.
TEST_P(RbfAtEveryLevel, GaussianWeightsOnEveryThreadCount) {
    // The current thread count is saved so it can be put back after the loop changes it.
    const std::size_t before = num_threads();
    std::mt19937_64 gen(17);
    std::uniform_real_distribution<double> u(-0.2, 0.2);
    // A size of 601 passes the 512-centre point named above, while 23 stays below it.
    for (std::size_t n : {23u, 601u}) {
        std::vector<double> x(n), y(n);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = 1.1 * static_cast<double>(i) + u(gen);
            y[i] = std::sin(x[i]);
        }
        std::shuffle(x.begin(), x.end(), gen);
        std::vector<double> a(n * n);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) a[i * n + j] = phi(RbfKernel::Gaussian, 1.5, x[i] - x[j]);
        // The reference solve uses a contiguous row-major matrix. Each thread count must reproduce
        // its bits.
        const std::vector<double> expected = solve_linear_system_contiguous(a, y).value();
        for (std::size_t threads : {1u, 2u, 3u}) {
            set_num_threads(threads);
            const std::vector<double> w = fitted(RbfKernel::Gaussian, 1.5, x, y).weights().value();
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(bits(w[i]), bits(expected[i])) << "n " << n << " threads " << threads << " i " << i;
        }
    }
    set_num_threads(before);
}

// Batches of every length up to past the widest group, over random centres,
// with zero, signed-zero, infinite and NaN points among them: every lane of
// every group must give the bits of one evaluation.
TEST_P(RbfAtEveryLevel, BatchEqualsSingleEvaluationBitForBit) {
    // Sixty-one random centres are not uniform, so the batch takes the direct sum. Setting x[7] to
    // 0.0 places a centre at zero.
    std::mt19937_64 gen(21);
    std::uniform_real_distribution<double> u(0.0, 40.0);
    std::vector<double> x(61), y(61);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = u(gen);
        y[i] = std::sin(x[i]);
    }
    x[7] = 0.0;
    const double inf = std::numeric_limits<double>::infinity();
    std::uniform_real_distribution<double> around(-5.0, 45.0);
    std::vector<double> qs(37);
    for (double& q : qs) q = around(gen);
    qs[1] = x[3];  // on a centre: a zero difference
    qs[4] = -0.0;
    qs[9] = inf;
    qs[10] = -inf;
    qs[17] = std::nan("");
    for (RbfKernel k : all_kernels) {
        // eps = inf and 1e-3 push the kernels to extremes. When fit refuses, that kernel and eps
        // are skipped.
        for (double eps : {0.9, 1e-3, inf}) {
            RbfCore core(k, eps);
            if (!core.fit(x, y)) continue;  // too flat to solve
            ASSERT_FALSE(core.spacing());
            // Lengths from 0 to 37 cover the empty batch and every partial group of lanes.
            for (std::size_t len = 0; len <= qs.size(); ++len) {
                const std::vector<double> part(qs.begin(), qs.begin() + static_cast<std::ptrdiff_t>(len));
                const std::vector<double> many = batch(core, part);
                for (std::size_t i = 0; i < len; ++i) {
                    const double one = core.eval(part[i]).value();
                    // When the single result is NaN, only NaN-ness is required of the batch, not
                    // its bits.
                    if (std::isnan(one)) {
                        // The sign of a NaN follows operand order, which IEEE leaves open.
                        ASSERT_TRUE(std::isnan(many[i])) << kernel_name(k) << " q " << part[i];
                        continue;
                    }
                    ASSERT_EQ(bits(many[i]), bits(one))
                        << kernel_name(k) << " eps " << eps << " length " << len << " q " << part[i];
                }
            }
        }
    }
}

TEST(RbfCore, NotFittedAndBatchLengths) {
    RbfCore core(RbfKernel::Gaussian, 1.0);
    const std::string text = "Interpolator not fitted. Call fit(x, y) first.";
    // eval, weights and count all answer an unfitted core without changing it. count reports 0.
    EXPECT_EQ(core.eval(0).error().message(), text);
    EXPECT_EQ(core.weights().error().message(), text);
    EXPECT_EQ(core.count(), 0u);
    std::vector<double> out(3, -1.0);
    const std::vector<double> four(4);
    // Lengths are checked before fitted-ness here.
    EXPECT_EQ(core.eval_many(four, out).error().message(),
              "input and output must have the same length (4 vs 3)");
    EXPECT_EQ(core.eval_many(four, std::span<double>(out.data(), 0)).error().message(),
              "input and output must have the same length (4 vs 0)");
    std::vector<double> three(3);
    // With equal lengths the fitted-ness check fails. Out keeps its -1.0 fill, so nothing is
    // written on failure.
    EXPECT_EQ(core.eval_many(three, out).error().message(), text);
    EXPECT_EQ(out, std::vector<double>(3, -1.0));
}

TEST(RbfCore, FailedRefitKeepsThePreviousFit) {
    RbfCore core = fitted(RbfKernel::Gaussian, 1.0, {0, 1, 2}, {1, 2, 3});
    const std::vector<double> w = core.weights().value();
    // Neither a length mismatch nor a solver failure replaces the earlier weights, spacing or
    // count.
    EXPECT_FALSE(core.fit({0, 1}, {1}));
    EXPECT_FALSE(core.fit({0, 1e-9, 5}, {1, 2, 3}));  // fails in the solver
    EXPECT_EQ(core.weights().value(), w);
    EXPECT_EQ(core.spacing(), 1.0);
    EXPECT_EQ(core.count(), 3u);
}

TEST(RbfRestore, TakesBackWeightsWithTheFitsChecksOnX) {
    // Restoring the fitted x and weights must recover the same spacing. The batch then gives
    // identical values.
    RbfCore core(RbfKernel::Gaussian, 0.7);
    ASSERT_TRUE(core.fit({0.0, 1.0, 2.0, 3.0}, {1.0, 2.0, 0.0, 1.0}));  // uniform: the recurrence
    RbfCore back(RbfKernel::Gaussian, 0.7);
    ASSERT_TRUE(back.restore(core.x_values(), core.weights().value()));
    EXPECT_EQ(back.spacing(), core.spacing());
    std::vector<double> qs{-0.5, 0.25, 1.5, 2.75, 4.0}, a(5), b(5);
    ASSERT_TRUE(core.eval_many(qs, a));
    ASSERT_TRUE(back.eval_many(qs, b));
    EXPECT_EQ(a, b);
    // restore applies the same x checks as fit. After these failures x_values still hold the
    // earlier restore.
    EXPECT_EQ(back.restore({0.0, 1.0, 0.0}, {1.0, 1.0, 1.0}).error().message(), "x values must be distinct");
    EXPECT_EQ(back.restore({0.0, std::nan("")}, {1.0, 1.0}).error().message(),
              "x values must not contain NaN");
    EXPECT_FALSE(back.restore({0.0, 1.0}, {1.0}));
    EXPECT_EQ(back.x_values(), core.x_values());
}

namespace {
// Same as fitted, but the failure message is not printed.
RbfCore rbf_fit(RbfKernel kernel, double eps, std::vector<double> x, std::vector<double> y) {
    RbfCore core(kernel, eps);
    EXPECT_TRUE(core.fit(std::move(x), std::move(y)));
    return core;
}
}  // namespace

// Derivatives against central differences of eval away from the centres, and
// integrals against composite Simpson on a fine grid (between centres, where
// every kernel is smooth), for every kernel.
TEST(RbfCalculus, AgreesWithDifferencesAndQuadrature) {
    // Queries avoid the centres, where the linear and thin plate kernels have kinks. Central
    // differences with h = 1e-4 carry O(h^2) error, which the tolerances scaled by 1 + |d| allow
    // for.
    const std::vector<double> x{0.0, 0.7, 1.5, 2.0, 3.1};
    const std::vector<double> y{1.0, -0.5, 2.0, 0.3, -1.2};
    for (RbfKernel kernel : all_kernels) {
        SCOPED_TRACE(kernel_name(kernel));
        const RbfCore core = rbf_fit(kernel, 0.9, x, y);
        const auto f = [&](double v) { return core.eval(v).value(); };
        for (double q : {-0.8, 0.35, 1.1, 2.55, 4.0}) {
            const double h = 1e-4;
            const double d1 = (f(q + h) - f(q - h)) / (2 * h);
            const double d2 = (f(q + h) - 2 * f(q) + f(q - h)) / (h * h);
            EXPECT_NEAR(core.derivative(q, 1).value(), d1, 1e-6 * (1 + std::fabs(d1)));
            EXPECT_NEAR(core.derivative(q, 2).value(), d2, 1e-4 * (1 + std::fabs(d2)));
        }
        // Simpson over [-1, 4] cut at the centres, so each piece is smooth.
        const std::vector<double> cuts{-1.0, 0.0, 0.7, 1.5, 2.0, 3.1, 4.0};
        double simpson = 0.0;
        for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
            // m = 2000 is even, as Simpson's rule needs. Odd interior points weigh 4 and even ones
            // weigh 2.
            const int m = 2000;
            const double h = (cuts[k + 1] - cuts[k]) / m;
            double s = f(cuts[k]) + f(cuts[k + 1]);
            for (int i = 1; i < m; ++i) s += (i % 2 ? 4 : 2) * f(cuts[k] + i * h);
            simpson += s * h / 3;
        }
        EXPECT_NEAR(core.integrate(-1.0, 4.0).value(), simpson, 1e-9 * (1 + std::fabs(simpson)));
        // Swapping the bounds must give exactly the negation. An empty interval must give +0.0 in
        // bits, not -0.0.
        EXPECT_EQ(core.integrate(4.0, -1.0).value(), -core.integrate(-1.0, 4.0).value());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(core.integrate(0.5, 0.5).value()), 0u);
    }
}

// At a centre: the linear kernel's term counts 0 in the slope (the mean of
// its one-sided slopes) and every order from 2 is 0.0; the thin plate
// spline's slope is its limit there, its second derivative diverges to
// -inf times the sign of the centre's weight.
TEST(RbfCalculus, LinearAndThinPlateAtACentre) {
    // At x = 1 the centre-1 term adds 0. Centre 0 has slope +1 and centre 3 has slope -1, each
    // times its weight.
    const RbfCore linear = rbf_fit(RbfKernel::Linear, 1.0, {0.0, 1.0, 3.0}, {1.0, 0.0, 2.0});
    const std::vector<double> w = linear.weights().value();
    EXPECT_EQ(linear.derivative(1.0, 1).value(), w[0] * 1.0 + w[2] * -1.0);
    EXPECT_EQ(linear.derivative(0.5, 1).value(), (w[0] * 1.0 + w[1] * -1.0) + w[2] * -1.0);
    EXPECT_EQ(linear.derivative(1.0, 2).value(), 0.0);
    EXPECT_EQ(linear.derivative(0.5, 7).value(), 0.0);
    // Between centres the linear interpolant is straight and passes through y, so the trapezoid
    // sum (1+0)/2·1 + (0+2)/2·2 = 2.5 is exact.
    EXPECT_NEAR(linear.integrate(0.0, 3.0).value(), (0.0 + 1.0) / 2 + (0.0 + 2.0) / 2 * 2, 1e-14);

    const RbfCore tps = rbf_fit(RbfKernel::ThinPlateSpline, 1.0, {0.0, 2.0, 3.5}, {1.0, 0.0, 2.0});
    const auto f = [&](double v) { return tps.eval(v).value(); };
    // The thin plate term d^2 log|d| has slope d(2 log|d| + 1), which tends to 0, so a central
    // difference across the centre matches.
    EXPECT_NEAR(tps.derivative(2.0, 1).value(), (f(2.0 + 1e-6) - f(2.0 - 1e-6)) / 2e-6, 1e-5);
    const double w1 = tps.weights().value()[1];
    // The second derivative 2 log|d| + 3 goes to -inf at the centre, and its sign flips with the
    // weight.
    EXPECT_EQ(tps.derivative(2.0, 2).value(), w1 > 0 ? -INFINITY : INFINITY);
}

// Far from the centres the multiquadric's denominators grow past the range
// in which neighbouring centres (four, then two, then one here) share one
// division: such lanes divide each term on their own, next to ordinary lanes
// of the same batch, and still give the terms' limits eps sign(d) and
// eps^2 / (eps |d|)^3.
TEST(RbfCalculus, MultiquadricFarAway) {
    const RbfCore core = rbf_fit(RbfKernel::Multiquadric, 1.5, {0.0, 1.0, 2.5, 3.0, 4.2, 5.0, 6.5},
                                 {1.0, 2.0, 0.0, -1.0, 0.5, 1.5, -2.0});
    const std::vector<double> w = core.weights().value();
    // Huge and ordinary points are mixed in one batch, so single and batched paths must agree in
    // every lane.
    const std::vector<double> xs{0.5, 1e140, -1e152, 1e100, 2.0, -1e70, -1e200, 1e60, 3.3};
    for (std::uint64_t order : {1u, 2u}) {
        std::vector<double> many(xs.size());
        ASSERT_TRUE(core.derivative_many(xs, order, many));
        for (std::size_t i = 0; i < xs.size(); ++i) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(many[i]),
                      std::bit_cast<std::uint64_t>(core.derivative(xs[i], order).value()));
            // The limit check skips points near the data. It also skips points past 1e154, where
            // (1.5 d)^2 leaves double range.
            if (std::fabs(xs[i]) < 1e3 || std::fabs(xs[i]) > 1e154) continue;
            double limit = 0.0, scale = 0.0;
            for (std::size_t j = 0; j < w.size(); ++j) {
                const double d = xs[i] - core.x_values()[j], a = 1.5 * std::fabs(d);
                // Order 1 tends to w·eps·sign(d). Order 2 tends to w·eps^2/(eps|d|)^3, with eps^2
                // = 2.25. When a^3 overflows, that term of the reference becomes 0.
                const double term = w[j] * (order == 1 ? std::copysign(1.5, d) : 2.25 / (a * a * a));
                limit += term;
                scale += std::fabs(term);
            }
            // The tolerance is relative to the sum of |term|, so cancellation between weights does
            // not tighten it.
            EXPECT_NEAR(many[i], limit, 1e-12 * scale) << xs[i] << " order " << order;
        }
    }
}

TEST(RbfCalculus, OrdersErrorsAndBatches) {
    const RbfCore core = rbf_fit(RbfKernel::Multiquadric, 1.5, {0.0, 1.0, 2.5}, {1.0, 2.0, 0.0});
    // Orders above 2 are refused for the multiquadric with a message naming the supported orders.
    EXPECT_EQ(core.derivative(0.5, 3).error().message(),
              "derivative order 3 is not supported by the multiquadric kernel (orders 0, 1 and 2 are)");
    // A NaN point or bound gives a NaN value, not an error. An infinite bound is refused.
    EXPECT_TRUE(std::isnan(core.derivative(std::nan(""), 1).value()));
    EXPECT_TRUE(std::isnan(core.integrate(std::nan(""), 1.0).value()));
    EXPECT_EQ(core.integrate(-INFINITY, 1.0).error().message(),
              "integration bounds must be finite, got a = -inf, b = 1");
    RbfCore none(RbfKernel::Gaussian, 1.0);
    std::vector<double> out(2, -1.0);
    const std::string text = "Interpolator not fitted. Call fit(x, y) first.";
    EXPECT_EQ(none.derivative(0.0, 1).error().message(), text);
    EXPECT_EQ(none.derivative_many(std::vector<double>(2), 1, out).error().message(), text);
    EXPECT_EQ(none.integrate(0.0, 1.0).error().message(), text);
    // For a fitted core the length mismatch is reported, with the input size first.
    EXPECT_EQ(core.derivative_many(std::vector<double>(3), 1, out).error().message(),
              "input and output must have the same length (3 vs 2)");

    // Uniform Gaussian centres: order 0 of a batch is eval's direct sum, not
    // eval_many's recurrence; every order gives the single call's bits.
    for (RbfKernel kernel : all_kernels) {
        // Centres are uniform for every kernel, so any uniform-only batch path is covered. xs[4]
        // sits on a centre and xs[5] is NaN.
        const RbfCore uniform = rbf_fit(kernel, 0.8, {0, 1, 2, 3, 4, 5}, {1, 3, 2, 0, -1, 2});
        std::vector<double> xs;
        for (int i = 0; i < 29; ++i) xs.push_back(-1.0 + 0.27 * i);
        xs[4] = 2.0;
        xs[5] = std::nan("");
        for (std::uint64_t order : {0u, 1u, 2u}) {
            std::vector<double> many(xs.size());
            ASSERT_TRUE(uniform.derivative_many(xs, order, many));
            for (std::size_t i = 0; i < xs.size(); ++i) {
                const double single = uniform.derivative(xs[i], order).value();
                // Bits must match, except that two NaNs count as equal.
                EXPECT_TRUE(std::bit_cast<std::uint64_t>(many[i]) == std::bit_cast<std::uint64_t>(single) ||
                            (std::isnan(many[i]) && std::isnan(single)))
                    << kernel_name(kernel) << " order " << order << " i " << i;
                // xs[i] == xs[i] is false only for NaN, so the NaN point is skipped when order 0
                // is compared with eval.
                if (order == 0 && xs[i] == xs[i]) {
                    EXPECT_EQ(single, uniform.eval(xs[i]).value());
                }
            }
        }
    }
}
