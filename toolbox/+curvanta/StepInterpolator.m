classdef StepInterpolator < curvanta.Interpolator
    % Step interpolation: each query takes the y of the previous knot (the
    % default), the next one or the nearest one ('previous', 'next',
    % 'nearest'; midway between two knots 'nearest' takes the left one). A
    % query at a knot gives its y; the end values are held outside the data.
    %
    %   s = curvanta.StepInterpolator('nearest');
    methods
        function obj = StepInterpolator(varargin)
            % curvanta.StepInterpolator(kind, 'Extrapolation', rule)
            [args, rule] = curvanta.Interpolator.split_arguments(varargin, 1);
            kind = 'previous';
            if ~isempty(args)
                kind = args{1};
            end
            obj@curvanta.Interpolator('step', curvanta.Interpolator.choice(kind, 'kind', {'previous', 'next', 'nearest'}));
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
    end
end
