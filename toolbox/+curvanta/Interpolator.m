classdef (Abstract) Interpolator < handle
    % The part every curvanta interpolator shares: one handle of the C
    % library, evaluation, copies, and the release of the handle in delete.
    %
    % Values are those of the Python module, bit for bit. A failure raises an
    % error whose identifier starts with "curvanta:" and whose message is the
    % library's, for example
    %   curvanta:eval  Interpolator not fitted. Call fit(x, y) first.

    properties (Access = protected)
        Family = ''        % the C family: 'linear', 'cubic_spline', ...
        Handle = uint64(0)  % the C handle; 0 once released
    end

    properties (Constant, Access = private)
        % Octave copies the arrays a MEX file returns: there the values are
        % written into an array made here (see the gateway's eval_into).
        InOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0
    end

    methods
        function obj = Interpolator(family, varargin)
            obj.Family = family;
            obj.Handle = curvanta.gateway('create', family, varargin{:});
        end

        function y = eval(obj, x)
            % y = eval(obj, x): the interpolant at every element of x, in x's shape.
            if ~isa(x, 'double')
                x = curvanta.Interpolator.numbers(x, 'x');
            end
            if curvanta.Interpolator.InOctave
                y = zeros(size(x));
                curvanta.gateway('eval_into', obj.Family, obj.Handle, x, y);
            else
                y = curvanta.gateway('eval', obj.Family, obj.Handle, x);
            end
        end

        function d = derivative(obj, x, order)
            % d = derivative(obj, x, order): the order-th derivative (default 1)
            % of the interpolant at every element of x, in x's shape.
            if nargin < 3
                order = 1;
            end
            if ~isa(x, 'double')
                x = curvanta.Interpolator.numbers(x, 'x');
            end
            order = curvanta.Interpolator.count(order, 'order');
            if curvanta.Interpolator.InOctave
                d = zeros(size(x));
                curvanta.gateway('derivative_into', obj.Family, obj.Handle, x, order, d);
            else
                d = curvanta.gateway('derivative', obj.Family, obj.Handle, x, order);
            end
        end

        function v = integrate(obj, a, b)
            % v = integrate(obj, a, b): the integral of the interpolant from a to b.
            v = curvanta.gateway('integrate', obj.Family, obj.Handle, ...
                                 curvanta.Interpolator.number(a, 'a'), curvanta.Interpolator.number(b, 'b'));
        end

        function c = copy(obj)
            % c = copy(obj): an independent interpolator in the same state.
            c = curvanta.Interpolator.holding(feval(class(obj)), curvanta.gateway('copy', obj.Family, obj.Handle));
        end

        function text = char(obj)
            % text = char(obj): the text of Python's repr of the same interpolator.
            text = curvanta.gateway('describe', obj.Family, obj.Handle);
        end

        function disp(obj)
            % disp(obj) prints char(obj).
            fprintf('%s\n', char(obj));
        end

        function s = state(obj)
            % s = state(obj): what Python pickles, as a row of doubles that a
            % .mat file keeps; curvanta.Interpolator.from_state(s) makes the
            % interpolator again, bit for bit. The layout is described in
            % curvanta.h (curvanta_<family>_state).
            s = curvanta.gateway('values', obj.Family, obj.Handle, 'state');
        end

        function s = saveobj(obj)
            % MATLAB's save keeps the state; loadobj makes the object from it.
            % (Octave 7 cannot save classdef objects at all: there, keep
            % obj.state() and call from_state.)
            s = struct('state', obj.state());
        end

        function delete(obj)
            if obj.Handle ~= 0
                curvanta.gateway('destroy', obj.Family, obj.Handle);
                obj.Handle = uint64(0);
            end
        end
    end

    methods (Static)
        function obj = from_state(s)
            % obj = curvanta.Interpolator.from_state(s): the interpolator that
            % state() gave s, of the class s was taken from. A malformed s
            % raises curvanta:from_state with the library's reason.
            s = curvanta.Interpolator.numbers(s, 'state');
            obj = feval(['curvanta.' curvanta.gateway('state_class', s)]);
            obj = curvanta.Interpolator.holding(obj, curvanta.gateway('from_state', obj.Family, s));
        end

        function obj = loadobj(s)
            % MATLAB's load: the object from the state that saveobj kept.
            obj = curvanta.Interpolator.from_state(s.state);
        end
    end

    methods (Static, Access = private)
        function obj = holding(obj, h)
            % obj, new, made to own the handle h in place of its own.
            curvanta.gateway('destroy', obj.Family, obj.Handle);
            obj.Handle = h;
        end
    end

    methods (Static, Access = protected)
        function v = numbers(v, name)
            % v as doubles: numbers and logicals are converted, anything else refused.
            if ~(isnumeric(v) || islogical(v)) || ~isreal(v)
                error('curvanta:badArgument', '%s must be real numbers', name);
            end
            v = full(double(v));
        end

        function v = count(v, name)
            % A non-negative whole number.
            if ~(isnumeric(v) || islogical(v)) || ~isscalar(v) || ~isreal(v) || ~(v >= 0) || v ~= fix(v)
                error('curvanta:badArgument', '%s must be a non-negative integer', name);
            end
            v = double(v);
        end

        function v = number(v, name)
            % One real number.
            if ~(isnumeric(v) || islogical(v)) || ~isscalar(v) || ~isreal(v)
                error('curvanta:badArgument', '%s must be a real number', name);
            end
            v = double(v);
        end

        function code = choice(name, what, names)
            % The place (from 0) of the text name among names: the code the
            % C create takes for a parameter that names one of a few choices.
            if ~ischar(name) && ~(isstring(name) && isscalar(name))
                error('curvanta:badArgument', '%s must be a text', what);
            end
            code = find(strcmp(char(name), names)) - 1;
            if isempty(code)
                error('curvanta:create', 'Unknown %s ''%s''. Available: %s', what, char(name), ...
                      strjoin(strcat('''', names, ''''), ', '));
            end
        end

        function v = flag(v, name)
            % true or false (a logical or a number).
            if ~(islogical(v) || isnumeric(v)) || ~isscalar(v) || ~isreal(v) || isnan(v)
                error('curvanta:badArgument', '%s must be true or false', name);
            end
            v = double(logical(v));
        end
    end

    methods (Access = protected)
        function fit_xy(obj, x, y)
            curvanta.gateway('fit', obj.Family, obj.Handle, ...
                             curvanta.Interpolator.numbers(x, 'x'), curvanta.Interpolator.numbers(y, 'y'));
        end

        function v = values(obj, which)
            v = curvanta.gateway('values', obj.Family, obj.Handle, which);
        end

        function update_y_of(obj, y)
            curvanta.gateway('update_y', obj.Family, obj.Handle, curvanta.Interpolator.numbers(y, 'y'));
        end

        function add_point_of(obj, x_new, y_new)
            curvanta.gateway('add_point', obj.Family, obj.Handle, ...
                             curvanta.Interpolator.number(x_new, 'x_new'), ...
                             curvanta.Interpolator.number(y_new, 'y_new'));
        end
    end
end
