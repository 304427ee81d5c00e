#include "rbf_core.hpp"
