#include <gtest/gtest.h>

#include "quadratic_core.hpp"
