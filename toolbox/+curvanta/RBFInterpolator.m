classdef RBFInterpolator < curvanta.Interpolator
    % Radial basis function interpolation.
    %
    % kernel: 'gaussian' (default), 'multiquadric', 'inverse_multiquadric',
    % 'thin_plate_spline' or 'linear' (spaces for underscores, any case);
    % epsilon: the shape parameter, positive (default 1). The range outside
    % which Extrapolation counts is that of the centres.
    %
    %   r = curvanta.RBFInterpolator('multiquadric', 0.8, 'Extrapolation', 'hold');
    methods
        function obj = RBFInterpolator(varargin)
            % curvanta.RBFInterpolator(kernel, epsilon, 'Extrapolation', rule)
            [args, rule] = curvanta.Interpolator.split_arguments(varargin, 2);
            defaults = {'gaussian', 1.0};
            args = [args, defaults(numel(args) + 1:end)];
            obj@curvanta.Interpolator('rbf', curvanta.RBFInterpolator.kernel_id(args{1}), ...
                                      curvanta.Interpolator.number(args{2}, 'epsilon'));
            if ~isempty(rule)
                obj.use_rule(rule);
            end
        end

        function fit(obj, x, y)
            obj.fit_xy(x, y);
        end

        function w = get_weights(obj)
            w = obj.values('weights');
        end
    end

    methods (Static, Access = private)
        function id = kernel_id(kernel)
            if ~ischar(kernel) && ~(isstring(kernel) && isscalar(kernel))
                error('curvanta:badArgument', 'kernel must be a text');
            end
            name = lower(strtrim(char(kernel)));
            names = {'gaussian', 'multiquadric', 'inverse_multiquadric', 'thin_plate_spline', 'linear'};
            id = find(strcmp(strrep(name, ' ', '_'), names)) - 1;
            if isempty(id) || any(strcmp(name, {'inverse multiquadric_', 'thin plate_spline'}))
                error('curvanta:create', ['Unknown kernel type ''%s''. Available: gaussian, multiquadric, ', ...
                                          'inverse_multiquadric, thin_plate_spline, linear'], name);
            end
        end
    end
end
