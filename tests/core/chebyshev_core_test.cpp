#include <gtest/gtest.h>

#include "chebyshev_core.hpp"
