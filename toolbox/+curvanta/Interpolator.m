classdef (Abstract) Interpolator < handle
    % The part every curvanta interpolator shares: one handle of the C
    % library, evaluation, copies, and the release of the handle in delete.
    %
    % Values are those of the Python module, bit for bit. A failure raises an
    % error whose identifier starts with "curvanta:" and whose message is the
    % library's, for example
    %   curvanta:eval  Interpolator not fitted. Call fit(x, y) first.
    %
    % Outside the data's range every class answers by its Extrapolation,
    % given to the constructor as a name-value pair after any positional
    % arguments, and read or changed later through the property:
    %   'extend'       the interpolant's own formula continued
    %   'hold'         its value at the nearer end of the range
    %   'nan'          NaN
    %   'error'        the error "x value <x> is outside interpolation range ..."
    %   'periodic'     x wrapped into the range, with period its length
    %   c              the number c on both sides
    %   [below above]  below below the range, above above it
    % Derivatives and integrals follow what evaluation gives outside (0 for
    % 'hold' and constants). The defaults are Python's: 'hold' for
    % LinearInterpolator, 'error' for ChebyshevInterpolator, 'periodic' for
    % CubicSplineInterpolator('periodic'), 'extend' for every other.
    %
    %   s = curvanta.CubicSplineInterpolator('natural', 'Extrapolation', 'nan');
    %   s.Extrapolation = [0 1];

    properties (Dependent)
        % What evaluation answers outside the data's range: 'extend', 'hold',
        % 'nan', 'error', 'periodic', a number, or [below above].
        Extrapolation
    end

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

        function rule = get.Extrapolation(obj)
            % rule = obj.Extrapolation: the out-of-range rule, in the forms the
            % constructors take ('error' for Python's 'raise').
            r = curvanta.gateway('get_extrapolation', obj.Family, obj.Handle);
            if r(1) < numel(curvanta.Interpolator.RuleNames)
                rule = curvanta.Interpolator.RuleNames{r(1) + 1};
            elseif typecast(r(2), 'uint64') == typecast(r(3), 'uint64')
                rule = r(2);  % equal bits: [0 -0] stays a pair
            else
                rule = r(2:3);
            end
        end

        function set.Extrapolation(obj, rule)
            % obj.Extrapolation = rule: a new out-of-range rule; the fit is kept.
            obj.use_rule(curvanta.Interpolator.rule_code(rule));
        end
    end

    properties (Constant, Access = private)
        % The rules by name, in the order of their codes (CURVANTA_EXTRAPOLATE_*);
        % the constants are code 5.
        RuleNames = {'extend', 'hold', 'nan', 'error', 'periodic'}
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
        function r = rule_code(rule)
            % The C interface's [mode below above] for a value of Extrapolation.
            if curvanta.Interpolator.is_text(rule)
                mode = find(strcmpi(char(rule), curvanta.Interpolator.RuleNames), 1) - 1;
                if ~isempty(mode)
                    r = [mode 0 0];
                    return;
                end
            elseif isnumeric(rule) && isreal(rule) && isvector(rule) && any(numel(rule) == [1 2])
                % a logical is no constant: 'Extrapolation', true most likely meant 'extend'
                r = [numel(curvanta.Interpolator.RuleNames), full(double(rule(1))), full(double(rule(end)))];
                return;
            end
            error('curvanta:badArgument', ['Unknown Extrapolation %s. Available: ''extend'', ''hold'', ', ...
                                           '''nan'', ''error'', ''periodic'', a number, or a pair ', ...
                                           '[below above] of numbers'], curvanta.Interpolator.shown(rule));
        end

        function yes = is_text(v)
            yes = (ischar(v) && (isrow(v) || isempty(v))) || (isa(v, 'string') && isscalar(v));
        end

        function text = shown(v)
            % v as an error message shows it.
            if curvanta.Interpolator.is_text(v)
                text = ['''' char(v) ''''];
            elseif (isnumeric(v) || islogical(v)) && ismatrix(v) && numel(v) <= 6
                text = mat2str(v);
            else
                text = sprintf('a %s of size %s', class(v), mat2str(size(v)));
            end
        end

        function obj = holding(obj, h)
            % obj, new, made to own the handle h in place of its own.
            curvanta.gateway('destroy', obj.Family, obj.Handle);
            obj.Handle = h;
        end
    end

    methods (Static, Access = protected)
        function [positional, rule] = split_arguments(args, most)
            % The constructor's arguments args: at most `most` positional ones
            % up to the first name, then name-value pairs. rule is the
            % Extrapolation's [mode below above], [] where none was given.
            % Every value is checked here, before a handle exists. (Without
            % names it takes three statements: in Octave each one costs about
            % as much as a small evaluation.)
            rule = [];
            n = numel(args);
            k = find(strcmpi(args, 'Extrapolation'), 1) - 1;  % false for all but text
            if isempty(k) || k > most
                k = min(n, most);
            end
            positional = args(1:k);
            for j = k + 1:2:n
                name = args{j};
                if ~curvanta.Interpolator.is_text(name)
                    error('curvanta:badArgument', 'argument %d must be a name such as ''Extrapolation'', got %s', j, ...
                          curvanta.Interpolator.shown(name));
                end
                if ~strcmpi(name, 'Extrapolation')
                    error('curvanta:badArgument', 'unknown name-value argument ''%s'' (known: ''Extrapolation'')', ...
                          char(name));
                end
                if j == n
                    error('curvanta:badArgument', 'the name-value argument ''%s'' has no value', char(name));
                end
                rule = curvanta.Interpolator.rule_code(args{j + 1});  % the last pair counts
            end
        end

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

        function use_rule(obj, rule)
            % Sets the rule [mode below above] of split_arguments or
            % rule_code; [] keeps the class's default.
            if ~isempty(rule)
                curvanta.gateway('set_extrapolation', obj.Family, obj.Handle, rule(1), rule(2), rule(3));
            end
        end

        function add_point_of(obj, x_new, y_new)
            curvanta.gateway('add_point', obj.Family, obj.Handle, ...
                             curvanta.Interpolator.number(x_new, 'x_new'), ...
                             curvanta.Interpolator.number(y_new, 'y_new'));
        end
    end
end
