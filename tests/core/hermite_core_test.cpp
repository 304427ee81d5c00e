#include <gtest/gtest.h>

#include "hermite_core.hpp"
