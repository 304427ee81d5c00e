classdef LagrangeInterpolator < curvanta.Interpolator
    % Barycentric Lagrange interpolation through all points.
    methods
        function obj = LagrangeInterpolator()
            obj@curvanta.Interpolator('lagrange');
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
