#include <gtest/gtest.h>

#include "newton_core.hpp"
