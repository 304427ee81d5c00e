#include "chebyshev_core.hpp"
