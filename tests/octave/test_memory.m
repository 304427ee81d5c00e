function failed = test_memory(cycles)
% 10^5 create/fit/eval/delete cycles over all nine classes, with a failing
% call every tenth cycle, must leave the process's resident memory flat.
    if nargin < 1
        cycles = 100000;
    end
    x = [0 0.5 1.25 2 3 4.5];
    y = [1 -0.5 2 0.25 3 1.5];
    dy = [0 1 -1 0.5 0 2];
    q = [0.3 1 2.2 4];
    run_cycles(2000, x, y, dy, q);  % the allocator's pools and Octave's caches settle first
    before = rss_kib();
    tic;
    run_cycles(cycles, x, y, dy, q);
    seconds = toc;
    grown = rss_kib() - before;
    % A leak of 40 bytes a cycle would show as 4 MB.
    failed = grown > 4096;
    fprintf('memory: %d cycles in %.1f s, resident memory %+d KiB%s\n', cycles, seconds, grown, ...
            ifelse(failed, ' (FAIL: it grew)', ''));
end

function run_cycles(n, x, y, dy, q)
    for k = 1:n
        switch mod(k, 9)
            case 0, s = curvanta.LinearInterpolator(); s.fit(x, y); s.update_y(y);
            case 1, s = curvanta.LagrangeInterpolator(); s.fit(x, y); s.add_point(5, 1);
            case 2, s = curvanta.NewtonInterpolator(); s.fit(x, y); s.get_coefficients();
            case 3, s = curvanta.QuadraticInterpolator(); s.fit(x, y);
            case 4, s = curvanta.CubicSplineInterpolator('natural'); s.fit(x, y); s.num_segments();
            case 5, s = curvanta.HermiteInterpolator(); s.fit(x, y, dy); s.get_coefficients();
            case 6, s = curvanta.LeastSquaresInterpolator(2); s.fit(x, y); s.r_squared();
            case 7, s = curvanta.RBFInterpolator('multiquadric', 0.8); s.fit(x, y); s.get_weights();
            case 8, s = curvanta.ChebyshevInterpolator(6, 0, 4.5); s.fit(y); s.get_nodes();
        end
        s.eval(q);
        if mod(k, 10) == 0
            try
                s.eval('not numbers');
            catch
            end
            try
                s.eval(-1e9 * (k == 8));  % Chebyshev: outside its range; the rest: a value
                s.fit([], []);
            catch
            end
            try
                s.derivative(q, 2);
                s.integrate(0, 4);
            catch
            end
        end
        if mod(k, 7) == 0  % 7 and 9 are coprime: every class is copied in turn
            c = copy(s);
            c.eval(q);
        end
        clear s c;
    end
end

function kib = rss_kib()
    text = fileread('/proc/self/status');
    kib = str2double(regexp(text, 'VmRSS:\s*(\d+)', 'tokens', 'once'){1});
end

function v = ifelse(condition, a, b)
    if condition
        v = a;
    else
        v = b;
    end
end
