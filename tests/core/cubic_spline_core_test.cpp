#include <gtest/gtest.h>

#include "cubic_spline_core.hpp"
