function ratios = bench_octave(python)
% BENCH_OCTAVE  A toolbox eval of 10^6 points against the same evaluation
% through the Python module, in one run.
%
%   cd toolbox; build_mex; cd ..
%   octave-cli --eval "addpath('toolbox'); addpath('benchmarks'); bench_octave('.venv/bin/python')"
%
% python (default: python3) must import the module whose library the gateway
% was built against. Both sides evaluate on one thread (set_num_threads(1)),
% in rounds that alternate Octave and a Python process. The table shows the
% best wall-clock time of each side and the processor time per evaluation
% (cputime, time.process_time), with their ratios toolbox / Python.
%
% Octave copies every array a MEX file returns; that copy is the host's. In
% the same rounds a MEX file that only returns an array of the output's size,
% made and written once (benchmarks/host_copy_mex.c, built here with
% mkoctfile into a temporary folder), measures it: "host copy". The goal is
% (toolbox - host copy) / Python at most 1.3, the "net" columns; the plain
% ratio stands beside it. On a loaded machine the wall-clock times measure the
% load as much as the code: the processor times are then the figure to quote.
%
% ratios: one row per workload, columns wall-clock toolbox / Python, the same
% for processor time, then the net wall-clock and net processor-time ratios.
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
    wall = inf(numel(names), 3);  % best wall-clock time: toolbox, Python, host copy
    cpu = zeros(numel(names), 3);  % processor time summed over the timed runs
    script = python_script(reps);
    mex_dir = build_host_copy();
    cleanup = onCleanup(@() remove_files(script, mex_dir));
    threads = curvanta.get_num_threads();
    curvanta.set_num_threads(1);
    for r = 1:rounds
        for w = 1:numel(names)
            s = workloads{w, 2}();
            s.eval(q);  % warm
            for rep = 1:reps
                clear v;
                c0 = cputime();
                tic;
                v = s.eval(q);
                wall(w, 1) = min(wall(w, 1), toc);
                cpu(w, 1) = cpu(w, 1) + (cputime() - c0);
            end
            clear s v;
            % The host's copy of an output of this size, right after the toolbox's runs.
            v = host_copy_mex(q);
            for rep = 1:reps
                clear v;
                c0 = cputime();
                tic;
                v = host_copy_mex(q);
                wall(w, 3) = min(wall(w, 3), toc);
                cpu(w, 3) = cpu(w, 3) + (cputime() - c0);
            end
            clear v;
        end
        [status, text] = system(sprintf('"%s" "%s"', python, script));
        if status ~= 0
            error('curvanta:bench', 'the Python side failed:\n%s', text);
        end
        times = reshape(sscanf(text, '%f'), 2, []).';  % best wall, processor time summed
        wall(:, 2) = min(wall(:, 2), times(:, 1));
        cpu(:, 2) = cpu(:, 2) + times(:, 2);
    end
    curvanta.set_num_threads(threads);
    cpu = cpu / (rounds * reps);
    ratios = [wall(:, 1) ./ wall(:, 2), cpu(:, 1) ./ cpu(:, 2), (wall(:, 1) - wall(:, 3)) ./ wall(:, 2), ...
              (cpu(:, 1) - cpu(:, 3)) ./ cpu(:, 2)];
    fprintf('\n%-36s %37s %37s\n', 'eval of 10^6 points, one thread', 'best wall-clock', 'processor time');
    header = sprintf('%8s %8s %8s %4s %5s', 'toolbox', 'Python', 'host cp', 'x', 'net x');
    fprintf('%-36s %s %s\n', '', header, header);
    for w = 1:numel(names)
        fprintf('%-36s %5.2f ms %5.2f ms %5.2f ms %4.2f %5.2f %5.2f ms %5.2f ms %5.2f ms %4.2f %5.2f\n', names{w}, ...
                1e3 * wall(w, 1), 1e3 * wall(w, 2), 1e3 * wall(w, 3), ratios(w, 1), ratios(w, 3), ...
                1e3 * cpu(w, 1), 1e3 * cpu(w, 2), 1e3 * cpu(w, 3), ratios(w, 2), ratios(w, 4));
    end
    fprintf(['(%d rounds of %d runs each; Octave %s; x: toolbox / Python; host cp: a MEX file returning an\n' ...
             ' array of the output''s size; net x: (toolbox - host cp) / Python, the goal at most 1.3)\n'], ...
            rounds, reps, OCTAVE_VERSION);
end

% Builds benchmarks/host_copy_mex.c into a new temporary folder on the path.
function folder = build_host_copy()
    if exist('OCTAVE_VERSION', 'builtin') == 0
        error('curvanta:bench', 'the host-copy baseline is built with Octave''s mkoctfile');
    end
    folder = tempname();
    mkdir(folder);
    source = fullfile(fileparts(mfilename('fullpath')), 'host_copy_mex.c');
    [output, status] = mkoctfile('--mex', source, '-o', fullfile(folder, 'host_copy_mex.mex'));
    if status ~= 0
        error('curvanta:bench', 'mkoctfile failed on %s:\n%s', source, output);
    end
    addpath(folder);
end

function remove_files(script, folder)
    delete(script);
    rmpath(folder);
    clear host_copy_mex;  % unloaded before its file goes
    confirm_recursive_rmdir(false, 'local');
    rmdir(folder, 's');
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
        'curvanta.set_num_threads(1)'
        'for s in made:'
        '    s(q)'
        '    best, spent = math.inf, 0.0'
        sprintf('    for _ in range(%d):', reps)
        '        v = None'
        '        c0 = time.process_time(); t = time.perf_counter(); v = s(q)'
        '        best = min(best, time.perf_counter() - t); spent += time.process_time() - c0'
        '    print(best, spent)'
    };
    fid = fopen(path, 'w');
    fprintf(fid, '%s\n', lines{:});
    fclose(fid);
end
