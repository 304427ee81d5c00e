classdef NewtonInterpolator < curvanta.Interpolator
    % Newton divided-difference interpolation through all points.
    methods
        function obj = NewtonInterpolator()
            obj@curvanta.Interpolator('newton');
        end

        function fit(obj, x, y)
            obj.fit_xy(x, y);
        end

        function c = get_coefficients(obj)
            % The divided differences f[x0], f[x0,x1], ... as a row.
            c = obj.values('coefficients');
        end
    end
end
