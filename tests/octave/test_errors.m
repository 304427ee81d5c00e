function failed = test_errors()
% Every way a call can fail: the identifier starts with "curvanta:" and names
% the failing operation, and the message is the library's own.
    nf = 'Interpolator not fitted. Call fit(x, y) first.';
    fitted = @(cls, varargin) fitted_one(cls, varargin{:});
    x = [0 1 2 3];
    y = [1 3 5 7];
    cases = {
        % unfitted evaluations and getters
        @() curvanta.LinearInterpolator().eval(0.5), 'curvanta:eval', nf
        @() curvanta.QuadraticInterpolator().eval([0.5 1]), 'curvanta:eval', nf
        @() curvanta.CubicSplineInterpolator().eval(0.5), 'curvanta:eval', nf
        @() curvanta.LagrangeInterpolator().eval(0.5), 'curvanta:eval', nf
        @() curvanta.NewtonInterpolator().eval(0.5), 'curvanta:eval', nf
        @() curvanta.LeastSquaresInterpolator().eval(0.5), 'curvanta:eval', nf
        @() curvanta.RBFInterpolator().eval(0.5), 'curvanta:eval', nf
        @() curvanta.HermiteInterpolator().eval(0.5), 'curvanta:eval', 'Interpolator not fitted. Call fit(x, y, dy) first.'
        @() curvanta.ChebyshevInterpolator().eval(0.5), 'curvanta:eval', 'Interpolator not fitted. Call fit(y) first.'
        @() curvanta.ChebyshevInterpolator().eval([]), 'curvanta:eval', 'Interpolator not fitted. Call fit(y) first.'
        @() curvanta.NewtonInterpolator().get_coefficients(), 'curvanta:coefficients', nf
        @() curvanta.HermiteInterpolator().get_coefficients(), 'curvanta:coefficients', 'Interpolator not fitted. Call fit(x, y, dy) first.'
        @() curvanta.LeastSquaresInterpolator().get_coefficients(), 'curvanta:coefficients', nf
        @() curvanta.LeastSquaresInterpolator().r_squared(), 'curvanta:r_squared', nf
        @() curvanta.CubicSplineInterpolator().num_segments(), 'curvanta:num_segments', nf
        @() curvanta.RBFInterpolator().get_weights(), 'curvanta:weights', nf
        @() curvanta.ChebyshevInterpolator().get_coefficients(), 'curvanta:coefficients', 'Interpolator not fitted. Call fit(y) first.'
        @() curvanta.LinearInterpolator().update_y(y), 'curvanta:update_y', nf
        @() curvanta.LagrangeInterpolator().add_point(1, 2), 'curvanta:add_point', nf
        @() curvanta.PchipInterpolator().get_slopes(), 'curvanta:slopes', nf
        @() curvanta.CubicHermiteSplineInterpolator().get_slopes(), 'curvanta:slopes', 'Interpolator not fitted. Call fit(x, y, dy) first.'
        @() curvanta.StepInterpolator().add_point(1, 2), 'curvanta:add_point', nf
        % fits
        @() curvanta.LinearInterpolator().fit(x, y(1:3)), 'curvanta:fit', 'x and y must have the same length'
        @() curvanta.LinearInterpolator().fit([], []), 'curvanta:fit', 'x and y cannot be empty'
        @() curvanta.LinearInterpolator().fit([0 1 1], [0 1 2]), 'curvanta:fit', 'x values must be distinct'
        @() curvanta.LinearInterpolator().fit([0 NaN], [0 1]), 'curvanta:fit', 'x values must not contain NaN'
        @() curvanta.NewtonInterpolator().fit([0 Inf], [0 1]), 'curvanta:fit', 'x values must be finite'
        @() curvanta.QuadraticInterpolator().fit([0 1], [0 1]), 'curvanta:fit', 'Quadratic interpolation requires at least 3 data points'
        @() curvanta.CubicSplineInterpolator().fit(0, 1), 'curvanta:fit', 'Cubic spline interpolation requires at least 2 data points'
        @() curvanta.CubicSplineInterpolator().fit([0 2 1], [0 1 2]), 'curvanta:fit', 'x values must be strictly increasing'
        @() curvanta.HermiteInterpolator().fit(x, y, y(1:3)), 'curvanta:fit', 'x, y, and dy must all have the same length'
        @() curvanta.HermiteInterpolator().fit([], [], []), 'curvanta:fit', 'x, y, and dy cannot be empty'
        @() curvanta.LeastSquaresInterpolator(5).fit([0 1 2], [0 1 2]), 'curvanta:fit', 'Need at least 6 points for degree 5 polynomial'
        @() curvanta.LeastSquaresInterpolator().fit(x, y(1:3)), 'curvanta:fit', 'x and y must have the same length (4 vs 3)'
        @() curvanta.ChebyshevInterpolator(4, 0, 2).fit([1 2 3]), 'curvanta:fit', 'Expected 4 y values (one for each Chebyshev node), got 3'
        @() curvanta.PchipInterpolator().fit(0, 1), 'curvanta:fit', 'PCHIP interpolation requires at least 2 data points'
        @() curvanta.AkimaInterpolator('makima').fit([0 1 1], [0 1 2]), 'curvanta:fit', 'x values must be distinct'
        @() curvanta.CubicHermiteSplineInterpolator().fit(0, 1, 1), 'curvanta:fit', 'Cubic Hermite interpolation requires at least 2 data points'
        @() fitted('CubicHermiteSplineInterpolator', {}, {x, y, y}).update_y(y, y(1:3)), 'curvanta:update_y', 'dy must have length 4 (same as y), got 3'
        @() fitted('SteffenInterpolator', {}, {x, y}).add_point(Inf, 5), 'curvanta:add_point', 'x_new must be finite'
        % evaluations and updates of a fit
        @() fitted('ChebyshevInterpolator', {4, 0, 2}, {[1 1 1 1]}).eval([1 3]), 'curvanta:eval', 'x value 3.0000 is outside interpolation range [0.0000, 2.0000]'
        @() fitted('LinearInterpolator', {}, {x, y}).update_y(y(1:2)), 'curvanta:update_y', 'y must have length 4 (same as x), got 2'
        @() fitted('LinearInterpolator', {}, {x, y}).update_y([]), 'curvanta:update_y', 'y cannot be empty'
        @() fitted('LinearInterpolator', {}, {x, y}).add_point(1, 5), 'curvanta:add_point', 'x_new = 1 already exists in the data'
        @() fitted('LinearInterpolator', {}, {x, y}).add_point(NaN, 5), 'curvanta:add_point', 'x_new must not be NaN'
        @() fitted('LagrangeInterpolator', {}, {x, y}).add_point(1, 5), 'curvanta:add_point', 'x_new 1 already exists'
        % constructors
        @() curvanta.ChebyshevInterpolator(0), 'curvanta:create', 'n_points must be positive'
        @() curvanta.ChebyshevInterpolator(4, 1, 1), 'curvanta:create', 'x_min must be less than x_max'
        @() curvanta.RBFInterpolator('gaussian', 0), 'curvanta:create', 'epsilon must be positive'
        @() curvanta.RBFInterpolator('gaussian', NaN), 'curvanta:create', 'epsilon must be positive'
        @() curvanta.RBFInterpolator('cubic'), 'curvanta:create', 'Unknown kernel type ''cubic''. Available: gaussian, multiquadric, inverse_multiquadric, thin_plate_spline, linear'
        @() curvanta.CubicSplineInterpolator('cubic'), 'curvanta:create', 'Unknown bc_type ''cubic''. Available: ''not-a-knot'', ''natural'', ''clamped'', ''periodic'', or {{order, value}, {order, value}}'
        @() curvanta.CubicSplineInterpolator({{3, 0}, {1, 0}}), 'curvanta:create', 'left end condition: the derivative order must be 1 or 2, got 3'
        @() curvanta.AkimaInterpolator('cubic'), 'curvanta:create', 'Unknown method ''cubic''. Available: ''akima'', ''makima'''
        @() curvanta.StepInterpolator('linear'), 'curvanta:create', 'Unknown kind ''linear''. Available: ''previous'', ''next'', ''nearest'''
        @() curvanta.StepInterpolator(2), 'curvanta:badArgument', 'kind must be a text'
        @() curvanta.CubicSplineInterpolator({{1, 0}, {1, -Inf}}), 'curvanta:create', 'right end condition: the value must be finite, got -inf'
        @() fitted('CubicSplineInterpolator', {'periodic'}, {[0 1 2], [0 1 2]}), 'curvanta:fit', 'y[0] must equal y[-1] for periodic end conditions, got y[0] = 0 and y[-1] = 2'
        % the out-of-range rule: 'error' raises the library's message
        @() fitted('LinearInterpolator', {'Extrapolation', 'error'}, {x, y}).eval([1 5]), 'curvanta:eval', 'x value 5.0000 is outside interpolation range [0.0000, 3.0000]'
        @() fitted('LinearInterpolator', {'Extrapolation', 'error'}, {x, y}).derivative(-1), 'curvanta:derivative', 'x value -1.0000 is outside interpolation range [0.0000, 3.0000]'
        @() fitted('LinearInterpolator', {'Extrapolation', 'error'}, {x, y}).integrate(1, 3.5), 'curvanta:integrate', 'x value 3.5000 is outside interpolation range [0.0000, 3.0000]'
        @() fitted('ChebyshevInterpolator', {4, 0, 2}, {[1 1 1 1]}).integrate(-1, 1), 'curvanta:integrate', 'x value -1.0000 is outside interpolation range [0.0000, 2.0000]'
        % unknown rules and arguments, in the constructor and the property
        @() curvanta.LinearInterpolator('Extrapolation', 'clip'), 'curvanta:badArgument', 'Unknown Extrapolation ''clip''. Available: ''extend'', ''hold'', ''nan'', ''error'', ''periodic'', a number, or a pair [below above] of numbers'
        @() set_rule(curvanta.RBFInterpolator(), [1 2 3]), 'curvanta:badArgument', 'Unknown Extrapolation [1 2 3]. Available: ''extend'', ''hold'', ''nan'', ''error'', ''periodic'', a number, or a pair [below above] of numbers'
        @() set_rule(curvanta.NewtonInterpolator(), {'nan'}), 'curvanta:badArgument', 'Unknown Extrapolation a cell of size [1 1]. Available: ''extend'', ''hold'', ''nan'', ''error'', ''periodic'', a number, or a pair [below above] of numbers'
        @() curvanta.ChebyshevInterpolator(8, 0, 2, true, 'Extrapolation', true), 'curvanta:badArgument', 'Unknown Extrapolation true. Available: ''extend'', ''hold'', ''nan'', ''error'', ''periodic'', a number, or a pair [below above] of numbers'
        @() curvanta.CubicSplineInterpolator('natural', 'Extrapolation'), 'curvanta:badArgument', 'the name-value argument ''Extrapolation'' has no value'
        @() curvanta.LeastSquaresInterpolator(2, 'Extrap', 'nan'), 'curvanta:badArgument', 'unknown name-value argument ''Extrap'' (known: ''Extrapolation'')'
        @() curvanta.LinearInterpolator(5), 'curvanta:badArgument', 'argument 1 must be a name such as ''Extrapolation'', got 5'
        @() curvanta.RBFInterpolator('gaussian', 1, 2), 'curvanta:badArgument', 'argument 3 must be a name such as ''Extrapolation'', got 2'
        @() curvanta.gateway('set_extrapolation', 'linear', uint64(0), 1, 0, 0), 'curvanta:set_extrapolation', 'linear handle is null'
        @() curvanta.gateway('get_extrapolation', 'rbf', uint64(0)), 'curvanta:get_extrapolation', 'rbf handle is null'
        @() curvanta.gateway('set_extrapolation', 'linear', uint64(0), 0.5, 0, 0), 'curvanta:badArgument', 'the extrapolation mode must be an integer'
        % states that no interpolator gave
        @() curvanta.Interpolator.from_state([]), 'curvanta:from_state', 'invalid state: its first value is no format tag of a class'
        @() curvanta.Interpolator.from_state([1001 1 3 0 1]), 'curvanta:from_state', 'invalid state for LinearInterpolator: a sequence of 3 values at value 2 runs past the state''s end'
        @() curvanta.Interpolator.from_state([2001 0 0 0]), 'curvanta:from_state', 'invalid state for LinearInterpolator: its format tag is 2001, this class''s is 1001'
        @() curvanta.Interpolator.from_state([1008 9 0.8 0 0 0]), 'curvanta:from_state', 'invalid state for RBFInterpolator: value 1 is no code of a name (0 to 4), got 9'
        @() curvanta.RBFInterpolator.from_state([1009 4 1 -1 1 0 0]), 'curvanta:from_state', 'invalid state for ChebyshevInterpolator: x_min must be less than x_max'
        @() curvanta.Interpolator.from_state('state'), 'curvanta:badArgument', 'state must be real numbers'
        % arguments that are not numbers of the right kind
        @() curvanta.CubicSplineInterpolator(5), 'curvanta:badArgument', 'bc_type must be a text or a pair {{order, value}, {order, value}}'
        @() curvanta.CubicSplineInterpolator({{1, 0}, 'x'}), 'curvanta:badArgument', 'the right end condition must be a pair {order, value}'
        @() curvanta.CubicSplineInterpolator({{-1, 0}, {1, 0}}), 'curvanta:badArgument', 'the derivative order must be a non-negative integer'
        @() curvanta.RBFInterpolator(3), 'curvanta:badArgument', 'kernel must be a text'
        @() curvanta.LeastSquaresInterpolator(-1), 'curvanta:badArgument', 'degree must be a non-negative integer'
        @() curvanta.ChebyshevInterpolator(2.5), 'curvanta:badArgument', 'n_points must be a non-negative integer'
        @() curvanta.ChebyshevInterpolator(4, 'a'), 'curvanta:badArgument', 'x_min must be a real number'
        @() curvanta.ChebyshevInterpolator(4, 0, 1, NaN), 'curvanta:badArgument', 'use_clenshaw must be true or false'
        @() curvanta.LinearInterpolator().eval('abc'), 'curvanta:badArgument', 'x must be real numbers'
        @() curvanta.LinearInterpolator().eval([1i 2]), 'curvanta:badArgument', 'x must be real numbers'
        @() curvanta.LinearInterpolator().fit({1, 2}, [1 2]), 'curvanta:badArgument', 'x must be real numbers'
        @() curvanta.LinearInterpolator().add_point([1 2], 3), 'curvanta:badArgument', 'x_new must be a real number'
        @() curvanta.LinearInterpolator().derivative(1, -1), 'curvanta:badArgument', 'order must be a non-negative integer'
        @() curvanta.LinearInterpolator().derivative(1, 1.5), 'curvanta:badArgument', 'order must be a non-negative integer'
        @() curvanta.LinearInterpolator().integrate(0, 'b'), 'curvanta:badArgument', 'b must be a real number'
        @() curvanta.ChebyshevInterpolator().fit_function(@(t) [t t]), 'curvanta:badArgument', 'func must return one real number'
        @() curvanta.set_num_threads(0), 'curvanta:set_num_threads', 'the number of threads must be at least 1, got 0'
        @() curvanta.set_num_threads(1.5), 'curvanta:badArgument', 'n must be a positive integer'
        @() curvanta.gateway('eval', 'spline', uint64(0), 1), 'curvanta:badArgument', 'unknown family'
        @() curvanta.gateway('eval', 'linear', 0, 1), 'curvanta:badArgument', 'a handle must be a uint64 scalar'
        @() curvanta.gateway('eval', 'linear', uint64(0), 1), 'curvanta:eval', 'linear handle is null'
    };
    failed = 0;
    for k = 1:size(cases, 1)
        [call, id, message] = cases{k, :};
        try
            call();
            failed = failed + 1;
            fprintf('FAIL %s: no error\n', func2str(call));
        catch e
            if ~strcmp(e.identifier, id) || ~strcmp(e.message, message)
                failed = failed + 1;
                fprintf('FAIL %s:\n  got      %s: %s\n  expected %s: %s\n', func2str(call), ...
                        e.identifier, e.message, id, message);
            end
        end
    end
    failed = failed + failures_keep_the_fit();
    fprintf('errors: %d failing calls checked, %d wrong\n', size(cases, 1) + 2, failed);
end

function set_rule(obj, rule)
    obj.Extrapolation = rule;
end

function obj = fitted_one(cls, ctor, data)
    obj = feval(['curvanta.' cls], ctor{:});
    obj.fit(data{:});
end

% A failed fit, and a func that fails, leave the previous fit in place.
function failed = failures_keep_the_fit()
    failed = 0;
    s = curvanta.CubicSplineInterpolator();
    s.fit([0 1 2 3], [0 1 8 27]);
    before = s.eval(1.5);
    try
        s.fit([0 1], [0 1 2]);
    catch
    end
    if s.eval(1.5) ~= before
        failed = failed + 1;
        fprintf('FAIL a failed fit changed the spline\n');
    end
    c = curvanta.ChebyshevInterpolator(4, 0, 1);
    c.fit_function(@(t) 2 * t);
    try
        c.fit_function(@(t) error('mine:own', 'func broke'));
        failed = failed + 1;
    catch e
        if ~strcmp(e.identifier, 'mine:own') || c.eval(0.5) ~= 1
            failed = failed + 1;
            fprintf('FAIL a failing func: %s, or the fit changed\n', e.identifier);
        end
    end
end
