function failed = test_extrapolation()
% The Extrapolation property: each class's default, every form read back as
% it was given, a setter that changes what eval answers, a refused value that
% keeps the rule, and a rule that copy and the state carry. (The values under
% each rule are compared with Python's in cases.m, the errors in test_errors.)
    checks = {@defaults, @forms_read_back, @setter_changes_eval, @refused_value_keeps_rule, ...
              @copy_and_state_carry_the_rule};
    failed = 0;
    total = 0;
    for k = 1:numel(checks)
        [f, n] = checks{k}();
        failed = failed + f;
        total = total + n;
    end
    fprintf('extrapolation: %d checks, %d failed\n', total, failed);
end

function [failed, n] = expect(failed, n, ok, varargin)
    n = n + 1;
    if ~ok
        failed = failed + 1;
        fprintf(['FAIL ' varargin{1} '\n'], varargin{2:end});
    end
end

function text = shown(v)
    if ischar(v)
        text = ['''' v ''''];
    else
        text = mat2str(v);
    end
end

function same = same_rule(a, b)
    % The same text, or the same doubles bit for bit (so [0 -0] is no [0 0]).
    if ischar(a) || ischar(b)
        same = ischar(a) && ischar(b) && strcmp(a, b);
    else
        same = isa(a, 'double') && isequal(size(a), size(b)) && ...
               isequal(typecast(a(:), 'uint64'), typecast(double(b(:)), 'uint64'));
    end
end

function [failed, n] = defaults()
    failed = 0;
    n = 0;
    classes = {
        'LinearInterpolator', {}, 'hold'
        'QuadraticInterpolator', {}, 'extend'
        'CubicSplineInterpolator', {}, 'extend'
        'CubicSplineInterpolator', {'natural'}, 'extend'
        'CubicSplineInterpolator', {'periodic'}, 'periodic'
        'HermiteInterpolator', {}, 'extend'
        'LagrangeInterpolator', {}, 'extend'
        'NewtonInterpolator', {}, 'extend'
        'LeastSquaresInterpolator', {}, 'extend'
        'RBFInterpolator', {}, 'extend'
        'ChebyshevInterpolator', {}, 'error'
        'CubicHermiteSplineInterpolator', {}, 'extend'
        'PchipInterpolator', {}, 'extend'
        'AkimaInterpolator', {'makima'}, 'extend'
        'SteffenInterpolator', {}, 'extend'
        'StepInterpolator', {'nearest'}, 'hold'
    };
    for k = 1:size(classes, 1)
        [cls, args, rule] = classes{k, :};
        obj = feval(['curvanta.' cls], args{:});
        got = obj.Extrapolation;
        [failed, n] = expect(failed, n, same_rule(got, rule), '%s default: %s, expected %s', cls, shown(got), ...
                             shown(rule));
    end
end

% Every class takes every form, by the constructor and by the property, and
% gives it back as written (names in lower case, equal constants as one).
function [failed, n] = forms_read_back()
    failed = 0;
    n = 0;
    forms = {
        'extend', 'extend'
        'hold', 'hold'
        'nan', 'nan'
        'error', 'error'
        'periodic', 'periodic'
        'NaN', 'nan'
        2.5, 2.5
        int8(-3), -3
        single(0.5), 0.5
        [-1 7], [-1 7]
        [-1; 7], [-1 7]
        [4 4], 4
        [0 -0], [0 -0]
        [NaN NaN], NaN
        -Inf, -Inf
    };
    if ~exist('OCTAVE_VERSION', 'builtin')
        forms(end + 1, :) = {string('Hold'), 'hold'};  % MATLAB's strings; Octave 7 has none
    end
    classes = {'LinearInterpolator', 'QuadraticInterpolator', 'CubicSplineInterpolator', ...
               'HermiteInterpolator', 'LagrangeInterpolator', 'NewtonInterpolator', ...
               'LeastSquaresInterpolator', 'RBFInterpolator', 'ChebyshevInterpolator', ...
               'CubicHermiteSplineInterpolator', 'PchipInterpolator', 'AkimaInterpolator', ...
               'SteffenInterpolator', 'StepInterpolator'};
    for c = 1:numel(classes)
        obj = feval(['curvanta.' classes{c}]);
        for k = 1:size(forms, 1)
            [given, expected] = forms{k, :};
            made = feval(['curvanta.' classes{c}], 'Extrapolation', given);
            made = made.Extrapolation;
            obj.Extrapolation = given;
            [failed, n] = expect(failed, n, same_rule(made, expected) && same_rule(obj.Extrapolation, expected), ...
                                 '%s with %s: made %s, set %s', classes{c}, shown(given), shown(made), ...
                                 shown(obj.Extrapolation));
        end
    end
    % The name in any case, the last pair counting.
    s = curvanta.CubicSplineInterpolator('natural', 'extrapolation', 'nan', 'EXTRAPOLATION', 'hold');
    [failed, n] = expect(failed, n, strcmp(s.Extrapolation, 'hold') && ...
                         ~isempty(strfind(char(s), 'natural')), 'name-value after bc_type: %s', char(s));
end

% Linear through (0, 1), (1, 2), (3, -2): the end lines give 0 at -1 and -4
% at 4; the ends hold 1 and -2; the period 3 takes 4 to 1.
function [failed, n] = setter_changes_eval()
    failed = 0;
    n = 0;
    s = curvanta.LinearInterpolator();
    s.fit([0 1 3], [1 2 -2]);
    q = [-1 0.5 4];
    rules = {
        'hold', [1 1.5 -2]
        'extend', [0 1.5 -4]
        'nan', [NaN 1.5 NaN]
        'periodic', [0 1.5 2]  % -1 wraps to 2 (value 0), 4 to 1
        [5 6], [5 1.5 6]
        -0.25, [-0.25 1.5 -0.25]
    };
    for k = 1:size(rules, 1)
        [rule, expected] = rules{k, :};
        s.Extrapolation = rule;
        got = s.eval(q);
        [failed, n] = expect(failed, n, isequaln(got, expected), 'linear with %s: %s, expected %s', shown(rule), ...
                             mat2str(got), mat2str(expected));
    end
    s.Extrapolation = 'extend';
    [failed, n] = expect(failed, n, isequal(s.derivative([-1 4]), [1 -2]) && s.integrate(-1, 0) == 0.5, ...
                         'the derivative and the integral follow ''extend''');
    s.Extrapolation = [5 6];
    [failed, n] = expect(failed, n, isequal(s.derivative([-1 4]), [0 0]) && s.integrate(3, 4) == 6, ...
                         'the derivative and the integral follow constants');
    s.Extrapolation = 'error';
    try
        s.eval(q);
        [failed, n] = expect(failed, n, false, 'linear with ''error'' evaluated outside');
    catch e
        [failed, n] = expect(failed, n, strcmp(e.identifier, 'curvanta:eval') && ...
                             strcmp(e.message, 'x value -1.0000 is outside interpolation range [0.0000, 3.0000]'), ...
                             'linear with ''error'': %s: %s', e.identifier, e.message);
    end
    [failed, n] = expect(failed, n, s.eval(2) == 0, 'linear with ''error'' inside');
end

function [failed, n] = refused_value_keeps_rule()
    failed = 0;
    n = 0;
    s = curvanta.QuadraticInterpolator('Extrapolation', [1 2]);
    bad = {'clip', 'raise', '', [1 2 3], true, {1}, 1i, zeros(2, 2)};
    for k = 1:numel(bad)
        try
            s.Extrapolation = bad{k};
            [failed, n] = expect(failed, n, false, 'the value %d was taken', k);
        catch e
            [failed, n] = expect(failed, n, strcmp(e.identifier, 'curvanta:badArgument') && ...
                                 ~isempty(strfind(e.message, 'Available:')) && isequal(s.Extrapolation, [1 2]), ...
                                 'value %d: %s: %s, the rule now %s', k, e.identifier, e.message, ...
                                 shown(s.Extrapolation));
        end
    end
end

% A non-default rule is three more values at the state's end, and copy and
% from_state keep it (the values under it: test_cases); the default again
% leaves them out.
function [failed, n] = copy_and_state_carry_the_rule()
    failed = 0;
    n = 0;
    x = [0 0.5 1.25 2 3 4.5];
    y = [1 -0.5 2 0.25 3 1.5];
    q = [-2 0.7 4.5 9];
    rules = {[-1 0.5], 'nan', 'error', 'periodic', 'extend', 2};
    for k = 1:numel(rules)
        s = curvanta.LinearInterpolator();
        s.fit(x, y);
        plain = s.state();
        s.Extrapolation = rules{k};
        st = s.state();
        t = curvanta.Interpolator.from_state(st);
        c = copy(s);
        [failed, n] = expect(failed, n, numel(st) == numel(plain) + 3 && same_rule(t.Extrapolation, rules{k}) && ...
                             same_rule(c.Extrapolation, rules{k}) && isequal(t.state(), st), ...
                             'the state of %s: %s', shown(rules{k}), mat2str(st(numel(plain) + 1:end)));
        if ~strcmp(rules{k}, 'error')
            [failed, n] = expect(failed, n, isequaln(t.eval(q), s.eval(q)) && isequaln(c.eval(q), s.eval(q)), ...
                                 'the values of %s after the state or a copy', shown(rules{k}));
        end
        s.Extrapolation = 'hold';
        [failed, n] = expect(failed, n, isequal(s.state(), plain) && same_rule(t.Extrapolation, rules{k}), ...
                             'the default again: the state of before, the restored one unchanged');
    end
    st = curvanta.CubicSplineInterpolator('Extrapolation', 'error').state();
    [failed, n] = expect(failed, n, isequal(st(end - 2:end), [3 0 0]), 'the unfitted state ends with %s', ...
                         mat2str(st));
end
