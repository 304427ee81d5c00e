classdef PchipInterpolator < curvanta.Interpolator
    % Monotone piecewise cubic interpolation (PCHIP): the slopes of SciPy's
    % PchipInterpolator (Fritsch and Butland), so monotone data give a
    % monotone interpolant without overshoot. x in any order; the end cubics
    % continue outside the knots.
    methods
        function obj = PchipInterpolator(varargin)
            % curvanta.PchipInterpolator('Extrapolation', rule): see curvanta.Interpolator.
            rule = [];
            if nargin > 0
                [~, rule] = curvanta.Interpolator.split_arguments(varargin, 0);
            end
            obj@curvanta.Interpolator('pchip');
            if ~isempty(rule)
                obj.use_rule(rule);
            end
        end

        function fit(obj, x, y)
            obj.fit_xy(x, y);
        end

        function update_y(obj, y)
            % New values for the points, in the order of the sorted x.
            obj.update_y_of(y);
        end

        function add_point(obj, x_new, y_new)
            obj.add_point_of(x_new, y_new);
        end

        function d = get_slopes(obj)
            % The slope chosen at each knot, in the order of the sorted x, as a row.
            d = obj.values('slopes');
        end
    end
end
