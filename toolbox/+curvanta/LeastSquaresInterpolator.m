classdef LeastSquaresInterpolator < curvanta.Interpolator
    % Least-squares polynomial fit of a given degree (default 2).
    %
    %   p = curvanta.LeastSquaresInterpolator(3, 'Extrapolation', 'nan');
    methods
        function obj = LeastSquaresInterpolator(varargin)
            % curvanta.LeastSquaresInterpolator(degree, 'Extrapolation', rule)
            [args, rule] = curvanta.Interpolator.split_arguments(varargin, 1);
            degree = 2;
            if ~isempty(args)
                degree = args{1};
            end
            obj@curvanta.Interpolator('least_squares', curvanta.Interpolator.count(degree, 'degree'));
            if ~isempty(rule)
                obj.use_rule(rule);
            end
        end

        function fit(obj, x, y)
            obj.fit_xy(x, y);
        end

        function r2 = r_squared(obj)
            r2 = curvanta.gateway('r_squared', obj.Family, obj.Handle);
        end

        function d = get_degree(obj)
            d = curvanta.gateway('degree', obj.Family, obj.Handle);
        end

        function c = get_coefficients(obj)
            % degree + 1 coefficients, constant term first, as a row.
            c = obj.values('coefficients');
        end
    end
end
