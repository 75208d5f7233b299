# cmake -DBUILD=... -DPREFIX=... -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(expected
    bin/lumetra
    share/applications/lumetra.desktop
    share/icons/hicolor/16x16/apps/lumetra.png
    share/icons/hicolor/32x32/apps/lumetra.png
    share/icons/hicolor/48x48/apps/lumetra.png
    share/icons/hicolor/256x256/apps/lumetra.png)
foreach(path ${expected})
    if(NOT EXISTS "${PREFIX}/${path}")
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/lumetra" --version OUTPUT_VARIABLE version
                RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT version MATCHES "^Lumetra [0-9]+\\.[0-9]+")
    message(FATAL_ERROR "the installed program does not run: ${result} ${version}")
endif()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
    execute_process(COMMAND "${VALIDATE}" "${PREFIX}/share/applications/lumetra.desktop"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0 OR out)
        message(FATAL_ERROR "desktop-file-validate: ${out}")
    endif()
endif()
