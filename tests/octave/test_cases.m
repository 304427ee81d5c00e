function failed = test_cases()
% Every call of cases.m through the toolbox gives the Python module's bits
% (char gives its repr), a copy of each interpolator and one made from its
% state give the original's; a batch large enough for the thread pool gives
% the same bits on one thread.
    [failed, checked] = run_cases();
    failed = failed + threads_change_no_bit();
    fprintf('cases: %d results compared with the Python module''s, bit for bit: %d differ\n', checked + 1, failed);
end

function failed = threads_change_no_bit()
    k = 0:999;
    s = curvanta.CubicSplineInterpolator();
    s.fit(k + 0.5 * sin(k), cos(0.1 * k));
    q = mod((1:200000) * 0.6180339887498949, 1) * 999;
    threads = curvanta.get_num_threads();
    pooled = s.eval(q);
    curvanta.set_num_threads(1);
    alone = s.eval(q);
    failed = curvanta.get_num_threads() ~= 1 || ~isequal(typecast(pooled, 'uint64'), typecast(alone, 'uint64'));
    curvanta.set_num_threads(threads);
    if failed
        fprintf('FAIL %d threads and one thread differ\n', threads);
    end
end

function [failed, checked] = run_cases()
    failed = 0;
    checked = 0;
    for c = cases()
        obj = feval(['curvanta.' c.cls], c.ctor{:});
        last_query = [];
        for k = 1:numel(c.calls)
            [method, args, expected] = c.calls{k}{:};
            if isempty(expected)
                feval(method, obj, args{:});
                continue;
            end
            checked = checked + 1;
            if iscell(expected)  % a text: Python's repr
                got = feval(method, obj, args{:});
                if ~strcmp(got, expected{1})
                    failed = failed + 1;
                    fprintf('FAIL %s: call %d, %s: "%s", Python''s is "%s"\n', c.name, k, method, got, expected{1});
                end
                continue;
            end
            if ischar(expected)  % Python raised: the same message, under curvanta:<method>
                failed = failed + fails_alike(c.name, k, method, obj, args, expected);
                continue;
            end
            got = feval(method, obj, args{:});
            if ~same_bits(got, expected)
                failed = failed + 1;
                fprintf('FAIL %s: call %d, %s, differs from Python\n', c.name, k, method);
                show_difference(got, expected);
            end
            if strcmp(method, 'eval')
                last_query = args{1};
            end
        end
        if ~isempty(last_query)
            twin = copy(obj);
            restored = curvanta.Interpolator.from_state(obj.state());
            expected = obj.eval(last_query);
            text = char(obj);
            clear obj;  % the copy outlives its original
            checked = checked + 2;
            if ~same_bits(twin.eval(last_query), expected)
                failed = failed + 1;
                fprintf('FAIL %s: the copy differs from its original\n', c.name);
            end
            if ~same_bits(restored.eval(last_query), expected) || ~strcmp(char(restored), text)
                failed = failed + 1;
                fprintf('FAIL %s: the interpolator made from the state differs from its original\n', c.name);
            end
        end
    end
end

function failed = fails_alike(name, k, method, obj, args, message)
    failed = 1;
    try
        feval(method, obj, args{:});
        fprintf('FAIL %s: call %d, %s, gave a value where Python raised "%s"\n', name, k, method, message);
    catch e
        failed = ~strcmp(e.message, message) || ~strcmp(e.identifier, ['curvanta:' method]);
        if failed
            fprintf('FAIL %s: call %d, %s: %s "%s", Python raised "%s"\n', name, k, method, e.identifier, ...
                    e.message, message);
        end
    end
end

function same = same_bits(a, b)
    same = isa(a, 'double') && isequal(size(a), size(b)) && ...
           isequal(typecast(a(:), 'uint64'), typecast(b(:), 'uint64'));
end

function show_difference(got, expected)
    fprintf('  got %s of size %s, expected size %s\n', class(got), mat2str(size(got)), mat2str(size(expected)));
    if isa(got, 'double') && numel(got) == numel(expected)
        k = find(typecast(got(:), 'uint64') ~= typecast(expected(:), 'uint64'), 1);
        fprintf('  first difference at %d: %.17g vs %.17g\n', k, got(k), expected(k));
    end
end
