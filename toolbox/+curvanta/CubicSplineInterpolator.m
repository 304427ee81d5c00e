classdef CubicSplineInterpolator < curvanta.Interpolator
    % Not-a-knot cubic spline interpolation.
    methods
        function obj = CubicSplineInterpolator()
            obj@curvanta.Interpolator('cubic_spline');
        end

        function fit(obj, x, y)
            obj.fit_xy(x, y);
        end

        function n = num_segments(obj)
            n = curvanta.gateway('num_segments', obj.Family, obj.Handle);
        end
    end
end
