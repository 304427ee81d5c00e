#include <gtest/gtest.h>

#include "rbf_core.hpp"
