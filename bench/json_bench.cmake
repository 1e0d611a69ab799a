# The JSON benchmark measures beside nlohmann-json, which only this benchmark uses.
find_package(nlohmann_json REQUIRED)
lumora_add_bench(json_bench SOURCES ${source} LIBS lumora_core nlohmann_json::nlohmann_json)
