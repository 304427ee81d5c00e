#include "newton_core.hpp"
