classdef QuadraticInterpolator < curvanta.Interpolator
    % Piecewise quadratic interpolation through consecutive triplets.
    methods
        function obj = QuadraticInterpolator(varargin)
            % curvanta.QuadraticInterpolator('Extrapolation', rule): see curvanta.Interpolator.
            rule = [];
            if nargin > 0
                [~, rule] = curvanta.Interpolator.split_arguments(varargin, 0);
            end
            obj@curvanta.Interpolator('quadratic');
            if ~isempty(rule)
                obj.use_rule(rule);
            end
        end

        function fit(obj, x, y)
            obj.fit_xy(x, y);
        end
    end
end
