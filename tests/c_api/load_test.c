/* Loads the built library into a plain C process, with no Python anywhere,
 * and checks what it exports. Prints a one-line summary for the test log. */
#include <dlfcn.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "dlopen failed: %s\n", dlerror());
        return 1;
    }
    int failed = 0;
    if (dlsym(RTLD_DEFAULT, "Py_Initialize") != NULL) {
        fprintf(stderr, "a Python runtime is in the process: the test proves nothing\n");
        failed = 1;
    }
    if (dlsym(lib, "PyInit_curvanta") == NULL) {
        fprintf(stderr, "PyInit_curvanta is not exported\n");
        failed = 1;
    }
    if (dlclose(lib) != 0) {
        fprintf(stderr, "dlclose failed: %s\n", dlerror());
        failed = 1;
    }
    printf("%d passed, %d failed\n", failed ? 0 : 1, failed);
    return failed;
}
