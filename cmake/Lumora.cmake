# Project-wide build helpers.

# Warnings for our own code; third-party headers come in as SYSTEM includes.
add_library(lumora_warnings INTERFACE)
target_compile_options(lumora_warnings INTERFACE -Wall -Wextra -Wpedantic)

if(LUMORA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

function(lumora_add_optional_subdirectories)
    foreach(dir IN LISTS ARGN)
        if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# Adds every immediate subfolder of the current folder that has a CMakeLists.txt,
# so that a new tool or test area needs no edit of a shared file.
function(lumora_add_all_subdirectories)
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child IN LISTS children)
        if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# lumora_embed_text(<target> <symbol-prefix> FILES a.js b.js ...)
# Compiles each file's bytes into the target as `extern const std::string_view <prefix><stem>`
# (stem: file name without extension, non-identifier characters replaced by '_').
function(lumora_embed_text target prefix)
    cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
    foreach(file IN LISTS ARG_FILES)
        get_filename_component(abs ${file} ABSOLUTE)
        get_filename_component(stem ${file} NAME_WE)
        string(MAKE_C_IDENTIFIER "${prefix}${stem}" symbol)
        set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
        add_custom_command(
            OUTPUT ${out}
            COMMAND ${CMAKE_COMMAND} -DINPUT=${abs} -DOUTPUT=${out} -DSYMBOL=${symbol}
                    -P ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
            DEPENDS ${abs} ${CMAKE_SOURCE_DIR}/cmake/EmbedText.cmake
            COMMENT "Embedding ${file}"
            VERBATIM)
        target_sources(${target} PRIVATE ${out})
    endforeach()
endfunction()
