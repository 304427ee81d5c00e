function failed = run_all(cycles)
% Runs the toolbox tests; the number of failures (0 when all pass).
    if nargin < 1
        cycles = 100000;
    end
    failed = test_cases() + test_errors() + test_extrapolation() + test_memory(cycles);
    if failed == 0
        fprintf('octave: all toolbox tests passed\n');
    else
        fprintf('octave: %d failures\n', failed);
    end
end
