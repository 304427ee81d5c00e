classdef NewtonInterpolator < curvanta.Interpolator
    % Newton divided-difference interpolation through all points.
    methods
        function obj = NewtonInterpolator(varargin)
            % curvanta.NewtonInterpolator('Extrapolation', rule): see curvanta.Interpolator.
            rule = [];
            if nargin > 0
                [~, rule] = curvanta.Interpolator.split_arguments(varargin, 0);
            end
            obj@curvanta.Interpolator('newton');
            if ~isempty(rule)
                obj.use_rule(rule);
            end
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
