// Compiles the public header as C++: a C++ caller includes it as it is.
#include "curvanta.h"

static_assert(noexcept(curvanta_last_error(nullptr, 0)), "the C functions never throw");

int main() {
    return 0;
}
