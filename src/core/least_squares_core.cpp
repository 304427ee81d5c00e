#include "least_squares_core.hpp"
