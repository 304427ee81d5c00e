classdef CubicHermiteSplineInterpolator < curvanta.Interpolator
    % Piecewise cubic Hermite interpolation with given slopes: on each
    % interval the cubic with the values and first derivatives at both knots
    % (SciPy's CubicHermiteSpline). x in any order; the end cubics continue
    % outside the knots.
    %
    %   h = curvanta.CubicHermiteSplineInterpolator();
    %   h.fit([0 1 2], [0 1 8], [0 3 12]);   % x^3 with its slopes
    %   h.eval(1.5)                          % 3.375
    methods
        function obj = CubicHermiteSplineInterpolator(varargin)
            % curvanta.CubicHermiteSplineInterpolator('Extrapolation', rule): see curvanta.Interpolator.
            rule = [];
            if nargin > 0
                [~, rule] = curvanta.Interpolator.split_arguments(varargin, 0);
            end
            obj@curvanta.Interpolator('cubic_hermite');
            if ~isempty(rule)
                obj.use_rule(rule);
            end
        end

        function fit(obj, x, y, dy)
            curvanta.gateway('fit', obj.Family, obj.Handle, curvanta.Interpolator.numbers(x, 'x'), ...
                             curvanta.Interpolator.numbers(y, 'y'), curvanta.Interpolator.numbers(dy, 'dy'));
        end

        function update_y(obj, y, dy)
            % New values, in the order of the sorted x; new slopes too if dy is given.
            if nargin < 3
                obj.update_y_of(y);
            else
                curvanta.gateway('update_y', obj.Family, obj.Handle, curvanta.Interpolator.numbers(y, 'y'), ...
                                 curvanta.Interpolator.numbers(dy, 'dy'));
            end
        end

        function add_point(obj, x_new, y_new, dy_new)
            curvanta.gateway('add_point', obj.Family, obj.Handle, curvanta.Interpolator.number(x_new, 'x_new'), ...
                             curvanta.Interpolator.number(y_new, 'y_new'), ...
                             curvanta.Interpolator.number(dy_new, 'dy_new'));
        end

        function d = get_slopes(obj)
            % The slope at each knot, in the order of the sorted x, as a row.
            d = obj.values('slopes');
        end
    end
end
