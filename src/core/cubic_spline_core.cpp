#include "cubic_spline_core.hpp"
