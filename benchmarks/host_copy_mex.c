/* y = host_copy_mex(x): returns an array of x's shape and nothing else.
 *
 * A baseline of benchmarks/bench_octave.m, built by it and not part of the
 * toolbox. The array is made and written once, kept across calls and handed
 * back on each, so a call costs what the host spends on a MEX call and on its
 * own copy of the array a MEX file returns (Octave copies every one), and
 * nothing of ours. Octave only: MATLAB does not let a MEX file return an
 * array it keeps. */
#include <string.h>

#include "mex.h"

static mxArray* kept = NULL;

static void release(void) {
    if (kept != NULL) mxDestroyArray(kept);
    kept = NULL;
}

static int same_shape(const mxArray* a, const mxArray* b) {
    const mwSize dims = mxGetNumberOfDimensions(a);
    return dims == mxGetNumberOfDimensions(b) &&
           memcmp(mxGetDimensions(a), mxGetDimensions(b), dims * sizeof(mwSize)) == 0;
}

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    (void)nlhs;
    if (nrhs != 1 || !mxIsDouble(prhs[0]) || mxIsComplex(prhs[0]))
        mexErrMsgIdAndTxt("curvanta:bench", "usage: y = host_copy_mex(x), x real doubles");
    if (kept == NULL || !same_shape(kept, prhs[0])) {
        release();
        kept = mxCreateNumericArray(mxGetNumberOfDimensions(prhs[0]), mxGetDimensions(prhs[0]),
                                    mxDOUBLE_CLASS, mxREAL);
        /* Written, as an evaluation's output is: no page of it is left unmapped. */
        double* p = mxGetPr(kept);
        for (size_t i = 0, n = mxGetNumberOfElements(kept); i < n; ++i) p[i] = 0.5;
        mexMakeArrayPersistent(kept);
        mexAtExit(release);
    }
    plhs[0] = kept;
}
