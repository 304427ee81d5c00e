#include "hermite_core.hpp"
