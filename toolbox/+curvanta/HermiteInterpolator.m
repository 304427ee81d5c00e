classdef HermiteInterpolator < curvanta.Interpolator
    % Hermite interpolation through values and first derivatives.
    methods
        function obj = HermiteInterpolator()
            obj@curvanta.Interpolator('hermite');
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
