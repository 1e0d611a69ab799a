# board_load: a plain program (not Google Benchmark) that starts 12 panes in lumora-pane-host and
# 12 bare web views, alternately, and prints the medians. Run it under xvfb-run.
pkg_check_modules(BOARD_LOAD_WEBKIT REQUIRED IMPORTED_TARGET gtk4 webkitgtk-6.0)
add_executable(board_load ${source})
target_link_libraries(board_load PRIVATE lumora_core PkgConfig::BOARD_LOAD_WEBKIT lumora_warnings)
target_compile_definitions(board_load PRIVATE LUMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(board_load lumora-pane-host)
