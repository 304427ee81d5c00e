#include "quadratic_core.hpp"
