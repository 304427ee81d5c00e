classdef CubicSplineInterpolator < curvanta.Interpolator
    % Cubic spline interpolation, not-a-knot unless bc_type names other ends.
    %
    % bc_type: 'not-a-knot' (default), 'natural', 'clamped', 'periodic', or a
    % pair {{order, value}, {order, value}}: the derivative of that order (1
    % or 2) at the first and at the last knot. Outside the knots the end
    % cubics continue ('Extrapolation', 'extend'); 'periodic' ends repeat
    % the spline ('periodic').
    %
    %   s = curvanta.CubicSplineInterpolator({{1, 0}, {2, 0.5}});
    %   s = curvanta.CubicSplineInterpolator('natural', 'Extrapolation', 'hold');
    methods
        function obj = CubicSplineInterpolator(varargin)
            % curvanta.CubicSplineInterpolator(bc_type, 'Extrapolation', rule)
            [args, rule] = curvanta.Interpolator.split_arguments(varargin, 1);
            bc_type = 'not-a-knot';
            if ~isempty(args)
                bc_type = args{1};
            end
            ends = curvanta.CubicSplineInterpolator.end_conditions(bc_type);
            obj@curvanta.Interpolator('cubic_spline', ends{:});
            if ~isempty(rule)
                obj.use_rule(rule);
            end
        end

        function fit(obj, x, y)
            obj.fit_xy(x, y);
        end

        function n = num_segments(obj)
            n = curvanta.gateway('num_segments', obj.Family, obj.Handle);
        end
    end

    methods (Static, Access = private)
        % The arguments of the C create_bc: kind, then the two (order, value) pairs.
        function ends = end_conditions(bc_type)
            names = {'not-a-knot', 'natural', 'clamped', 'periodic'};
            if ischar(bc_type) || (isstring(bc_type) && isscalar(bc_type))
                kind = find(strcmp(char(bc_type), names)) - 1;
                if isempty(kind)
                    error('curvanta:create', ['Unknown bc_type ''%s''. Available: ''not-a-knot'', ''natural'', ', ...
                                              '''clamped'', ''periodic'', or {{order, value}, {order, value}}'], ...
                          char(bc_type));
                end
                ends = {kind, 0, 0, 0, 0};
                return;
            end
            if ~iscell(bc_type) || numel(bc_type) ~= 2
                error('curvanta:badArgument', 'bc_type must be a text or a pair {{order, value}, {order, value}}');
            end
            ends = {4};
            sides = {'left', 'right'};
            for k = 1:2
                pair = bc_type{k};
                if iscell(pair) && numel(pair) == 2
                    pair = [curvanta.Interpolator.number(pair{1}, 'order'), curvanta.Interpolator.number(pair{2}, 'value')];
                end
                if ~isnumeric(pair) || numel(pair) ~= 2
                    error('curvanta:badArgument', 'the %s end condition must be a pair {order, value}', sides{k});
                end
                ends = [ends, {curvanta.Interpolator.count(pair(1), 'the derivative order'), double(pair(2))}];
            end
        end
    end
end
