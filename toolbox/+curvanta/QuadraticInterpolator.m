classdef QuadraticInterpolator < curvanta.Interpolator
    % Piecewise quadratic interpolation through consecutive triplets.
    methods
        function obj = QuadraticInterpolator()
            obj@curvanta.Interpolator('quadratic');
        end

        function fit(obj, x, y)
            obj.fit_xy(x, y);
        end
    end
end
