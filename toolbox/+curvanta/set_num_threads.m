function set_num_threads(n)
% CURVANTA.SET_NUM_THREADS  The number of threads that evaluations of more
% than 32,768 points may use (n >= 1), for the whole process: the Python
% module and the C interface in it see the same setting. Values are the
% same, bit for bit, for every setting.
    curvanta.gateway('set_num_threads', n);
end
