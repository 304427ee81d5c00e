#include <gtest/gtest.h>

#include "lagrange_core.hpp"
