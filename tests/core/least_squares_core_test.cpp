#include <gtest/gtest.h>

#include "least_squares_core.hpp"
