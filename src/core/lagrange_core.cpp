#include "lagrange_core.hpp"
