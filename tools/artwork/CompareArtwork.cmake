# Runs the artwork generator into OUTPUT_DIR and compares its images with the committed ones in
# REFERENCE_DIR. Built on the framework and C library versions that made them
# (artwork-made-with.txt), the generator must write every image byte for byte. Other versions draw
# text and shading differently: then each image must keep the committed width, height, bit depth
# and colour type, so that the panel's layout and film strips still fit. Either way the application
# must embed the committed files (their sizes in BINARY_DATA_HEADER).

cmake_minimum_required(VERSION 3.22)

set(images about sticker help panel tape knob lamp switch_head pad switch_motor roller)

file(REMOVE_RECURSE "${OUTPUT_DIR}")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")

execute_process(COMMAND "${GENERATOR}" "${OUTPUT_DIR}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "artwork generator failed: ${result}")
endif()

file(STRINGS "${REFERENCE_DIR}/artwork-made-with.txt" made_with LIMIT_COUNT 1)
file(STRINGS "${OUTPUT_DIR}/artwork-made-with.txt" built_with LIMIT_COUNT 1)
file(READ "${BINARY_DATA_HEADER}" binary_data)

# Width, height, bit depth and colour type: the first bytes of a PNG's header chunk.
function(png_header file out)
    file(READ "${file}" header OFFSET 16 LIMIT 10 HEX)
    set(${out} "${header}" PARENT_SCOPE)
endfunction()

set(mismatches "")
set(not_embedded "")
foreach(name IN LISTS images)
    set(generated "${OUTPUT_DIR}/${name}.png")
    set(committed "${REFERENCE_DIR}/${name}.png")
    if(made_with STREQUAL built_with)
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${generated}" "${committed}" RESULT_VARIABLE differs)
    else()
        png_header("${generated}" generated_header)
        png_header("${committed}" committed_header)
        set(differs 0)
        if(NOT generated_header STREQUAL committed_header)
            set(differs 1)
        endif()
    endif()
    if(NOT differs EQUAL 0)
        list(APPEND mismatches "${name}.png")
    endif()

    file(SIZE "${committed}" size)
    if(NOT binary_data MATCHES "[ \t]${name}_pngSize = ${size};")
        list(APPEND not_embedded "${name}.png")
    endif()
endforeach()

if(not_embedded)
    message(FATAL_ERROR "the application does not embed resources/: ${not_embedded}")
endif()
list(LENGTH images count)
if(made_with STREQUAL built_with)
    if(mismatches)
        message(FATAL_ERROR "generated artwork differs from resources/: ${mismatches}")
    endif()
    message(STATUS "all ${count} images match resources/ byte for byte (${built_with}); the application embeds them")
else()
    if(mismatches)
        message(FATAL_ERROR "generated artwork differs in size, bit depth or colour type from resources/: ${mismatches}")
    endif()
    message(STATUS "resources/ were drawn with ${made_with}, this build has ${built_with}: compared each of "
                   "the ${count} images' width, height, bit depth and colour type, not their pixels; the "
                   "application embeds resources/ as committed")
endif()
