function n = get_num_threads()
% CURVANTA.GET_NUM_THREADS  The number of threads that evaluations may use:
% until set, CURVANTA_NUM_THREADS when the library first needed it,
% otherwise the CPUs the process may run on.
    n = curvanta.gateway('get_num_threads');
end
