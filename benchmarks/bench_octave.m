function ratios = bench_octave(python)
% BENCH_OCTAVE  A toolbox eval of 10^6 points against the same evaluation
% through the Python module, in one run.
%
%   cd toolbox; build_mex; cd ..
%   octave-cli --eval "addpath('toolbox'); addpath('benchmarks'); bench_octave('.venv/bin/python')"
%
% python (default: python3) must import the module whose library the gateway
% was built against. Each workload is timed in rounds that alternate Octave
% and a Python process; the table shows the best time of each and their
% ratio (toolbox / Python; the goal is at most 1.3).
    if nargin < 1
        python = 'python3';
    end
    n = 1e6;
    k = 0:999;
    x = k + 0.5 * sin(k);  % 1000 knots, irregularly spaced
    y = cos(0.1 * k);
    q = mod((1:n) * 0.6180339887498949, 1) * 999;  % scattered, unsorted
    nodes = curvanta.ChebyshevInterpolator(64, 0, 999).get_nodes();
    workloads = {
        'LinearInterpolator, 1000 knots', @() fitted(curvanta.LinearInterpolator(), x, y)
        'CubicSplineInterpolator, 1000 knots', @() fitted(curvanta.CubicSplineInterpolator(), x, y)
        'ChebyshevInterpolator, 64 nodes', @() fitted(curvanta.ChebyshevInterpolator(64, 0, 999), cos(nodes / 100))
        'NewtonInterpolator, 12 points', @() fitted(curvanta.NewtonInterpolator(), x(1:84:end), y(1:84:end))
    };
    rounds = 3;
    reps = 7;
    names = workloads(:, 1);
    toolbox = inf(numel(names), 1);
    numpy = inf(numel(names), 1);
    script = python_script(reps);
    cleanup = onCleanup(@() delete(script));
    for r = 1:rounds
        for w = 1:numel(names)
            s = workloads{w, 2}();
            s.eval(q);  % warm
            for rep = 1:reps
                tic;
                v = s.eval(q);
                toolbox(w) = min(toolbox(w), toc);
            end
            clear s v;
        end
        [status, text] = system(sprintf('"%s" "%s"', python, script));
        if status ~= 0
            error('curvanta:bench', 'the Python side failed:\n%s', text);
        end
        numpy = min(numpy, sscanf(text, '%f'));
    end
    ratios = toolbox ./ numpy;
    fprintf('\n%-38s %12s %12s %8s\n', 'eval of 10^6 points', 'toolbox', 'Python', 'ratio');
    for w = 1:numel(names)
        fprintf('%-38s %9.2f ms %9.2f ms %7.2fx\n', names{w}, 1e3 * toolbox(w), 1e3 * numpy(w), ratios(w));
    end
    fprintf('(best of %d x %d runs each; Octave %s; goal: ratio at most 1.3)\n', rounds, reps, OCTAVE_VERSION);
end

function s = fitted(s, varargin)
    s.fit(varargin{:});
end

% The same workloads through the Python module, each time printed in seconds.
function path = python_script(reps)
    path = [tempname() '.py'];
    lines = {
        'import math, time'
        'import numpy as np'
        'import curvanta'
        'k = np.arange(1000.0)'
        'x = k + 0.5 * np.sin(k)'
        'y = np.cos(0.1 * k)'
        'q = np.mod(np.arange(1, 10**6 + 1) * 0.6180339887498949, 1) * 999'
        'c = curvanta.ChebyshevInterpolator(64, 0.0, 999.0)'
        'c.fit(list(np.cos(np.array(c.get_nodes()) / 100)))'
        'made = []'
        'for cls in (curvanta.LinearInterpolator, curvanta.CubicSplineInterpolator):'
        '    s = cls(); s.fit(x, y); made.append(s)'
        'made.append(c)'
        'n = curvanta.NewtonInterpolator(); n.fit(x[::84], y[::84]); made.append(n)'
        'for s in made:'
        '    s(q)'
        '    best = math.inf'
        sprintf('    for _ in range(%d):', reps)
        '        t = time.perf_counter(); s(q); best = min(best, time.perf_counter() - t)'
        '    print(best)'
    };
    fid = fopen(path, 'w');
    fprintf(fid, '%s\n', lines{:});
    fclose(fid);
end
