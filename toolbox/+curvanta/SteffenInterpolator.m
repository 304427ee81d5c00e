classdef SteffenInterpolator < curvanta.Interpolator
    % Steffen's monotone piecewise cubic interpolation (GSL's steffen):
    % monotone between the knots, no overshoot, a continuous first derivative.
    % x in any order; the end cubics continue outside the knots.
    methods
        function obj = SteffenInterpolator(varargin)
            % curvanta.SteffenInterpolator('Extrapolation', rule): see curvanta.Interpolator.
            rule = [];
            if nargin > 0
                [~, rule] = curvanta.Interpolator.split_arguments(varargin, 0);
            end
            obj@curvanta.Interpolator('steffen');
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
