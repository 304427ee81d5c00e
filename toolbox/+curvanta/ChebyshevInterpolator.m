classdef ChebyshevInterpolator < curvanta.Interpolator
    % Interpolation at n_points Chebyshev nodes of [x_min, x_max]; outside
    % the interval an error unless 'Extrapolation' says otherwise ('error'
    % by default, 'extend' continues the series).
    %
    %   c = curvanta.ChebyshevInterpolator(16, 0, 1);   % use_clenshaw true
    %   c.fit_function(@exp);
    %   c.eval(0.5) - exp(0.5)                           % about 1e-16
    %   c = curvanta.ChebyshevInterpolator(16, 0, 1, true, 'Extrapolation', 'nan');
    methods
        function obj = ChebyshevInterpolator(varargin)
            % curvanta.ChebyshevInterpolator(n_points, x_min, x_max, use_clenshaw, 'Extrapolation', rule)
            [args, rule] = curvanta.Interpolator.split_arguments(varargin, 4);
            defaults = {10, -1.0, 1.0, true};
            args = [args, defaults(numel(args) + 1:end)];
            obj@curvanta.Interpolator('chebyshev', curvanta.Interpolator.count(args{1}, 'n_points'), ...
                                      curvanta.Interpolator.number(args{2}, 'x_min'), ...
                                      curvanta.Interpolator.number(args{3}, 'x_max'), ...
                                      curvanta.Interpolator.flag(args{4}, 'use_clenshaw'));
            if ~isempty(rule)
                obj.use_rule(rule);
            end
        end

        function fit(obj, y)
            % The values at the nodes, in the order of get_nodes (largest node first).
            curvanta.gateway('fit', obj.Family, obj.Handle, curvanta.Interpolator.numbers(y, 'y'));
        end

        function fit_function(obj, func)
            % Calls func once per node, largest first, and fits only when every
            % value is in: an error in func leaves the previous fit.
            nodes = obj.get_nodes();
            y = zeros(size(nodes));
            for k = 1:numel(nodes)
                v = func(nodes(k));
                if ~(isnumeric(v) || islogical(v)) || ~isscalar(v) || ~isreal(v)
                    error('curvanta:badArgument', 'func must return one real number');
                end
                y(k) = double(v);
            end
            obj.fit(y);
        end

        function n = get_nodes(obj)
            n = obj.values('nodes');
        end

        function c = get_coefficients(obj)
            c = obj.values('coefficients');
        end

        function set_method(obj, use_clenshaw)
            % Clenshaw's recurrence (true) or the direct sum (false); the fit is kept.
            curvanta.gateway('set_method', obj.Family, obj.Handle, ...
                             curvanta.Interpolator.flag(use_clenshaw, 'use_clenshaw'));
        end
    end
end
