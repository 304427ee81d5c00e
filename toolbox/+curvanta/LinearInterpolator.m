classdef LinearInterpolator < curvanta.Interpolator
    % Piecewise linear interpolation; holds the end values outside the data
    % unless told otherwise ('Extrapolation', 'hold' by default).
    %
    %   s = curvanta.LinearInterpolator();
    %   s.fit([2 0 1], [4 0 1]);   % x in any order
    %   s.eval([0.5 1.5 3])        % [0.5 2.5 4]
    %   s.Extrapolation = 'extend';
    %   s.eval(3)                  % 7, the last line continued
    methods
        function obj = LinearInterpolator(varargin)
            % curvanta.LinearInterpolator('Extrapolation', rule): see curvanta.Interpolator.
            rule = [];
            if nargin > 0
                [~, rule] = curvanta.Interpolator.split_arguments(varargin, 0);
            end
            obj@curvanta.Interpolator('linear');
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
