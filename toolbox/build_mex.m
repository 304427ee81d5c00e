function out = build_mex(library)
% BUILD_MEX  Builds the toolbox's gateway +curvanta/gateway.<mexext>.
%
%   build_mex            finds the curvanta library by itself
%   build_mex(library)   links against the given file
%
% Run it from the toolbox folder, in MATLAB or in GNU Octave. The library is
% the one shared library that Python imports as the module curvanta (the C
% interface lives in it): curvanta.cpython-*.so in a site-packages folder or
% in a Meson build folder. Without an argument it takes, in this order, the
% environment variable CURVANTA_LIBRARY, a build folder of this source tree
% (../build*), a virtual environment of it (../.venv*), then the module that
% python3 imports. The header curvanta.h is taken from ../include or from
% curvanta_c/ beside the library.
%
% The gateway records the library's folder as its run path: rebuild it when
% the library moves. Returns the path of the gateway it wrote.
    here = fileparts(mfilename('fullpath'));
    if nargin < 1 || isempty(library)
        library = find_library(here);
    end
    if ~exist(library, 'file')
        error('curvanta:build', 'no library at %s', library);
    end
    [libdir, name, ext] = fileparts(library);
    libdir = absolute(libdir);
    header_dir = find_header(here, libdir);
    source = fullfile(here, 'src', 'gateway.c');
    outdir = fullfile(here, '+curvanta');
    in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
    if in_octave
        target = fullfile(outdir, 'gateway.mex');
        args = {'--mex', ['-I' header_dir], source, ['-L' libdir], ['-l:' name ext], ...
                ['-Wl,-rpath,' libdir], '-o', target};
        [output, status] = mkoctfile(args{:});
        if status ~= 0
            error('curvanta:build', 'mkoctfile failed:\n%s', output);
        end
    else
        target = fullfile(outdir, ['gateway.' mexext]);
        mex('-R2018a', ['-I' header_dir], source, fullfile(libdir, [name ext]), ...
            ['LDFLAGS=$LDFLAGS -Wl,-rpath,' libdir], '-outdir', outdir, '-output', 'gateway');
    end
    fprintf('curvanta: built %s\n  against %s\n', target, fullfile(libdir, [name ext]));
    if nargout > 0
        out = target;
    end
end

function library = find_library(here)
    library = getenv('CURVANTA_LIBRARY');
    if ~isempty(library)
        return;
    end
    root = fileparts(here);
    patterns = {fullfile(root, 'build', 'curvanta.cpython-*.so'), ...
                fullfile(root, 'build*', 'curvanta.cpython-*.so'), ...
                fullfile(root, '.venv', 'lib', 'python3*', 'site-packages', 'curvanta.cpython-*.so')};
    for k = 1:numel(patterns)
        found = glob_files(patterns{k});
        if ~isempty(found)
            library = found{1};
            return;
        end
    end
    [status, text] = system('python3 -c "import curvanta; print(curvanta.__file__)"');
    text = strtrim(text);
    if status == 0 && exist(text, 'file')
        library = text;
        return;
    end
    error('curvanta:build', ['no curvanta library found: build the module (meson) or install it ', ...
                             '(pip), or give its path: build_mex(''/path/to/curvanta.cpython-...so'')']);
end

function files = glob_files(pattern)
    % The files that match a pattern whose folders may hold wildcards.
    if exist('OCTAVE_VERSION', 'builtin') ~= 0
        files = glob(pattern);
        files = files(:)';
    else
        listing = dir(pattern);
        files = arrayfun(@(d) fullfile(d.folder, d.name), listing, 'UniformOutput', false)';
    end
end

function dir_name = find_header(here, libdir)
    candidates = {fullfile(fileparts(here), 'include'), fullfile(libdir, 'curvanta_c')};
    for k = 1:numel(candidates)
        if exist(fullfile(candidates{k}, 'curvanta.h'), 'file')
            dir_name = candidates{k};
            return;
        end
    end
    error('curvanta:build', 'curvanta.h is in neither %s nor %s', candidates{:});
end

function p = absolute(p)
    if isempty(p) || p(1) ~= filesep
        p = fullfile(pwd, p);
    end
end
