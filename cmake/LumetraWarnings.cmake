# Warnings for the project's own targets; errors when LUMETRA_WERROR is on (CI).
function(lumetra_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
                           -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
                           -Wnull-dereference -Wimplicit-fallthrough)
    if(LUMETRA_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
