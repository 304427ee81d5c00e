classdef LagrangeInterpolator < curvanta.Interpolator
    % Barycentric Lagrange interpolation through all points.
    methods
        function obj = LagrangeInterpolator(varargin)
            % curvanta.LagrangeInterpolator('Extrapolation', rule): see curvanta.Interpolator.
            rule = [];
            if nargin > 0
                [~, rule] = curvanta.Interpolator.split_arguments(varargin, 0);
            end
            obj@curvanta.Interpolator('lagrange');
            if ~isempty(rule)
                obj.use_rule(rule);
            end
        end

        function fit(obj, x, y)
            obj.fit_xy(x, y);
        end

        function update_y(obj, y)
            % New values for the nodes, in their stored order.
            obj.update_y_of(y);
        end

        function add_point(obj, x_new, y_new)
            obj.add_point_of(x_new, y_new);
        end
    end
end
