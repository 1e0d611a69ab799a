# provider_render: a plain program (not Google Benchmark) that times whole system-WebKit renders
# of one loopback page against Chromium's headless screenshot of it, alternately, and prints the
# medians. Run it under xvfb-run; Chromium is Debian's `chromium` package (not in the CI list).
add_executable(provider_render ${source})
target_link_libraries(provider_render PRIVATE lumora_core lumora_warnings)
target_compile_definitions(provider_render PRIVATE LUMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(provider_render lumora-mac-providers lumora-core)
