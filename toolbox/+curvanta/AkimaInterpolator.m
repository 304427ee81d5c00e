classdef AkimaInterpolator < curvanta.Interpolator
    % Akima's piecewise cubic interpolation (SciPy's Akima1DInterpolator), or
    % with method 'makima' the modified weights of MATLAB's makima. x in any
    % order; the end cubics continue outside the knots.
    %
    %   a = curvanta.AkimaInterpolator('makima');
    methods
        function obj = AkimaInterpolator(varargin)
            % curvanta.AkimaInterpolator(method, 'Extrapolation', rule)
            [args, rule] = curvanta.Interpolator.split_arguments(varargin, 1);
            method = 'akima';
            if ~isempty(args)
                method = args{1};
            end
            obj@curvanta.Interpolator('akima', curvanta.Interpolator.choice(method, 'method', {'akima', 'makima'}));
            if ~isempty(rule)
                obj.use_rule(rule);
            end
        end

        function fit(obj, x, y)
            obj.fit_xy(x, y);
        end

        function update_y(obj, y)
            % New values for the points, in the order of the sorted x.
            obj.update_y_of(y);
        end

        function add_point(obj, x_new, y_new)
            obj.add_point_of(x_new, y_new);
        end

        function d = get_slopes(obj)
            % The slope chosen at each knot, in the order of the sorted x, as a row.
            d = obj.values('slopes');
        end
    end
end
