# capture_board: a plain program (not Google Benchmark) that runs lumora-workspace-host with a
# board of 12 panes and times "board" captures against bare engine snapshots of the same web
# views, in one run, and prints the medians. Run it under xvfb-run.
add_executable(capture_board ${source})
target_link_libraries(capture_board PRIVATE lumora_core lumora_warnings)
target_compile_definitions(capture_board PRIVATE LUMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(capture_board lumora-workspace-host)
