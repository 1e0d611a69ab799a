# sidecar_bench: a plain program (not Google Benchmark) that times the run-history scan of 200 runs
# with 10 MiB logs: how late a 10 ms main-loop timer fires while the first scan runs in its
# worker, and the median rescan when nothing changed. It prints one JSON line.
add_executable(sidecar_bench ${source})
target_link_libraries(sidecar_bench PRIVATE lumora_sidecar lumora_warnings)
