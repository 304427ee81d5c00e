// The docstrings of derivative and integrate of the first nine classes: one
// text with each class's name, what its derivative and integral are, and an
// example on its own fit. (Later classes give theirs in their own surface.)
#include <cstring>

#include "binding.hpp"
#include "docstrings.hpp"

namespace curvanta::py {
namespace {

// clang-format off
// The data of most examples: x**2 sampled at 0, 1, 2, 3.
#define CURVANTA_DOC_SQUARES "[0.0, 1.0, 2.0, 3.0], [0.0, 1.0, 4.0, 9.0]"
// Builds the opening two doctest lines of an example: bind `interp` to the constructor expression,
// then fit it to the squares data. The argument is joined by literal concatenation, so `make` must
// be a string literal. For example, CURVANTA_DOC_FIT_SQUARES(cls "()") with cls
// "NewtonInterpolator" gives ">>> interp = NewtonInterpolator()" followed by the fit line.
#define CURVANTA_DOC_FIT_SQUARES(make) \
    ">>> interp = " make "\n" \
    ">>> interp.fit(" CURVANTA_DOC_SQUARES ")\n"

// The derivative example of a class that reproduces x**2 on that data;
// `above` is an order above the degree of its polynomials.
#define CURVANTA_DOC_SQUARE_DERIVATIVES(above) \
    ">>> round(interp.derivative(1.5), 12)\n" \
    "3.0\n" \
    ">>> round(interp.derivative(1.5, order=2), 12)\n" \
    "2.0\n" \
    ">>> interp.derivative(1.5, order=" above ")\n" \
    "0.0"
// The integral of x**2 over [0, 3] is 27 / 3 = 9.0, and swapped bounds give the negated -9.0.
// Rounding to 12 places lets a result that is off in the last bits still print exactly. Like
// CURVANTA_DOC_SQUARE_DERIVATIVES, it ends without a newline, so an example that goes on must
// append "\n" itself, as the ChebyshevInterpolator row does after its derivative lines.
#define CURVANTA_DOC_SQUARE_INTEGRAL \
    ">>> round(interp.integrate(0.0, 3.0), 12)\n" \
    "9.0\n" \
    ">>> round(interp.integrate(3.0, 0.0), 12)\n" \
    "-9.0"

// Yields a whole Entry initializer for a class that is built with no arguments and fitted by
// fit(x, y). The derivative example checks 2 * 1.5 = 3.0, then 2.0 for order 2, then 0.0 for order
// 4. That last check holds only where every piece has degree at most 3 on this data, as with the
// interpolating polynomial through four points, the parabolas or the cubic segments. The empty
// argument is the slot that the ChebyshevInterpolator row fills with extra error text.
#define CURVANTA_DOC_XY_CLASS(cls, derivative_what, integral_what) \
    {cls, \
     {CURVANTA_DOC_DERIVATIVE(cls, derivative_what, "Call fit(x, y) first.", "", \
                              CURVANTA_DOC_FIT_SQUARES(cls "()") CURVANTA_DOC_SQUARE_DERIVATIVES("4")), \
      CURVANTA_DOC_INTEGRATE(cls, integral_what, "Call fit(x, y) first.", "", \
                             CURVANTA_DOC_FIT_SQUARES(cls "()") CURVANTA_DOC_SQUARE_INTEGRAL)}}

// One row of the lookup table: a Python class name and the pair of docstrings that calculus_docs
// returns for it.
struct Entry {
    // Matched with strcmp, so it must spell the class name exactly as the caller passes it.
    const char* cls;
    // Initialised with the derivative text first and the integrate text second, the order of the
    // two macros in each row.
    CalculusDocs docs;
};

// Nine rows, scanned in order. The worked numbers follow from the squares data.
// LinearInterpolator's trapezoids give (0+1)/2 + (1+4)/2 + (4+9)/2 = 9.5 over [0, 3], and its held
// end value 9 gives 9.0 over [3, 4]. HermiteInterpolator is given dy = 2x, so it reproduces x**2,
// and order 8 = 2n for n = 4 gives 0.0. ChebyshevInterpolator with n_points=3 has degree 2, so
// order 3 gives 0.0.
const Entry entries[] = {
    {"LinearInterpolator",
     {CURVANTA_DOC_DERIVATIVE(
          "LinearInterpolator",
          "The slope of the interval that holds x, the interval that evaluation\n"
          "uses for x. Outside the data, where the end values are held, the slope is\n"
          "0.0.",
          "Call fit(x, y) first.", "",
          CURVANTA_DOC_FIT_SQUARES("LinearInterpolator()")
          ">>> interp.derivative(1.5)\n"
          "3.0\n"
          ">>> interp.derivative([0.5, 2.5, 4.0])\n"
          "[1.0, 5.0, 0.0]\n"
          ">>> interp.derivative(1.5, order=2)\n"
          "0.0"),
      CURVANTA_DOC_INTEGRATE(
          "LinearInterpolator",
          "The trapezoids between the knots; outside the data the held end values\n"
          "add their rectangles.",
          "Call fit(x, y) first.", "",
          CURVANTA_DOC_FIT_SQUARES("LinearInterpolator()")
          ">>> interp.integrate(0.0, 3.0)\n"
          "9.5\n"
          ">>> interp.integrate(3.0, 4.0)\n"
          "9.0")}},
    CURVANTA_DOC_XY_CLASS(
        "LagrangeInterpolator",
        "The derivative of the interpolating polynomial, by the barycentric\n"
        "derivative formula; orders from the number of nodes on give 0.0.",
        "The integral of the interpolating polynomial, exact for any bounds."),
    CURVANTA_DOC_XY_CLASS(
        "NewtonInterpolator",
        "The derivative of the interpolating polynomial, from its differentiated\n"
        "Newton form; orders from the number of nodes on give 0.0.",
        "The integral of the interpolating polynomial, exact for any bounds."),
    CURVANTA_DOC_XY_CLASS(
        "QuadraticInterpolator",
        "The derivative of the parabola that evaluation uses at x (the triplet\n"
        "chosen as evaluation chooses it; the end parabolas continue outside the\n"
        "data); orders from 3 on give 0.0.",
        "The integral of the parabolas as evaluation uses them, the end parabolas\n"
        "continued outside the data."),
    CURVANTA_DOC_XY_CLASS(
        "CubicSplineInterpolator",
        "The derivative of the cubic segment that holds x (the end segments\n"
        "continue outside the knots); orders from 4 on give 0.0.",
        "The sum of the integrals of the cubic segments, the end segments\n"
        "continued outside the knots."),
    {"HermiteInterpolator",
     {CURVANTA_DOC_DERIVATIVE(
          "HermiteInterpolator",
          "The derivative of the Hermite polynomial through the values and first\n"
          "derivatives (degree below 2n for n nodes); orders from 2n on give 0.0.",
          "Call fit(x, y, dy) first.", "",
          ">>> interp = HermiteInterpolator()\n"
          ">>> interp.fit(" CURVANTA_DOC_SQUARES ", [0.0, 2.0, 4.0, 6.0])\n"
          CURVANTA_DOC_SQUARE_DERIVATIVES("8")),
      CURVANTA_DOC_INTEGRATE(
          "HermiteInterpolator",
          "The integral of the Hermite polynomial, exact for any bounds.",
          "Call fit(x, y, dy) first.", "",
          ">>> interp = HermiteInterpolator()\n"
          ">>> interp.fit(" CURVANTA_DOC_SQUARES ", [0.0, 2.0, 4.0, 6.0])\n"
          CURVANTA_DOC_SQUARE_INTEGRAL)}},
    {"LeastSquaresInterpolator",
     {CURVANTA_DOC_DERIVATIVE(
          "LeastSquaresInterpolator",
          "The derivative of the fitted polynomial; orders above its degree give\n"
          "0.0.",
          "Call fit(x, y) first.", "",
          CURVANTA_DOC_FIT_SQUARES("LeastSquaresInterpolator(degree=2)") CURVANTA_DOC_SQUARE_DERIVATIVES("4")),
      CURVANTA_DOC_INTEGRATE(
          "LeastSquaresInterpolator",
          "The integral of the fitted polynomial, exact for any bounds.",
          "Call fit(x, y) first.", "",
          CURVANTA_DOC_FIT_SQUARES("LeastSquaresInterpolator(degree=2)") CURVANTA_DOC_SQUARE_INTEGRAL)}},
    {"RBFInterpolator",
     {CURVANTA_DOC_DERIVATIVE(
          "RBFInterpolator",
          "The derivative of the kernel sum, term by term. The linear kernel has a\n"
          "corner at each centre and the thin plate spline's second derivative is\n"
          "unbounded there: a query exactly at a centre follows the rule that the\n"
          "README's section on calculus gives for these kernels.",
          "Call fit(x, y) first.", "",
          ">>> interp = RBFInterpolator(kernel=\"linear\")\n"
          ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0])\n"
          ">>> round(interp.derivative(0.5), 12)\n"
          "1.0\n"
          ">>> interp.derivative(0.5, order=0) == interp(0.5)\n"
          "True"),
      CURVANTA_DOC_INTEGRATE(
          "RBFInterpolator",
          "The kernel sum integrated in closed form, kernel by kernel (erf for the\n"
          "Gaussian, asinh forms for the multiquadrics), for any bounds.",
          "Call fit(x, y) first.", "",
          ">>> interp = RBFInterpolator(kernel=\"linear\")\n"
          ">>> interp.fit([0.0, 1.0, 2.0], [0.0, 1.0, 0.0])\n"
          ">>> round(interp.integrate(0.0, 2.0), 12)\n"
          "1.0")}},
    {"ChebyshevInterpolator",
     {CURVANTA_DOC_DERIVATIVE(
          "ChebyshevInterpolator",
          "The derivative series of the Chebyshev expansion, summed at x. Like\n"
          "evaluation, only inside [x_min, x_max]; orders from n_points on give 0.0.",
          "Call fit(y) first.",
          "    \"x value 4.0000 is outside interpolation range [0.0000, 3.0000]\" for\n"
          "    an x outside the interval;\n",
          ">>> interp = ChebyshevInterpolator(n_points=3, x_min=0.0, x_max=3.0)\n"
          ">>> interp.fit_function(lambda x: x * x)\n"
          CURVANTA_DOC_SQUARE_DERIVATIVES("3") "\n"
          ">>> interp.derivative(4.0)\n"
          "Traceback (most recent call last):\n"
          "    ...\n"
          "ValueError: x value 4.0000 is outside interpolation range [0.0000, 3.0000]"),
      CURVANTA_DOC_INTEGRATE(
          "ChebyshevInterpolator",
          "The integral series of the Chebyshev expansion, only within\n"
          "[x_min, x_max], like evaluation.",
          "Call fit(y) first.",
          ";\n"
          "    the range error of evaluation for a bound outside [x_min, x_max]",
          ">>> interp = ChebyshevInterpolator(n_points=3, x_min=0.0, x_max=3.0)\n"
          ">>> interp.fit_function(lambda x: x * x)\n"
          CURVANTA_DOC_SQUARE_INTEGRAL)}},
};
// clang-format on

}  // namespace

// Returns a reference to the row's docs, which live as long as the static table. For a name with
// no row, it returns a shared pair of null pointers instead of raising, so the caller gets no
// docstring rather than an error.
const CalculusDocs& calculus_docs(const char* cls) {
    // A linear scan is enough for nine rows; should a name appear twice, the first row wins.
    for (const Entry& e : entries)
        if (std::strcmp(e.cls, cls) == 0) return e.docs;
    // Every class of the registry has an entry: the Python tests check each
    // docstring, so a missing one cannot pass unseen.
    static const CalculusDocs none{nullptr, nullptr};
    // The function-local static keeps the returned reference valid after the call, just as the
    // table rows are.
    return none;
}

}  // namespace curvanta::py
