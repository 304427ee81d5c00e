classdef HermiteInterpolator < curvanta.Interpolator
    % Hermite interpolation through values and first derivatives.
    methods
        function obj = HermiteInterpolator(varargin)
            % curvanta.HermiteInterpolator('Extrapolation', rule): see curvanta.Interpolator.
            rule = [];
            if nargin > 0
                [~, rule] = curvanta.Interpolator.split_arguments(varargin, 0);
            end
            obj@curvanta.Interpolator('hermite');
            if ~isempty(rule)
                obj.use_rule(rule);
            end
        end

        function fit(obj, x, y, dy)
            curvanta.gateway('fit', obj.Family, obj.Handle, curvanta.Interpolator.numbers(x, 'x'), ...
                             curvanta.Interpolator.numbers(y, 'y'), curvanta.Interpolator.numbers(dy, 'dy'));
        end

        function c = get_coefficients(obj)
            % The Newton coefficients over the doubled nodes (two per point), as a row.
            c = obj.values('coefficients');
        end
    end
end
