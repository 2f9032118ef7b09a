# Compiler settings shared by every target of the project: call orvane_target_options(target).

function(orvane_target_options target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wsign-conversion -Wnon-virtual-dtor)
    if(ORVANE_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(ORVANE_SANITIZE)
        target_compile_options(${target} PRIVATE -fsanitize=${ORVANE_SANITIZE}
                                                 -fno-omit-frame-pointer)
        target_link_options(${target} PRIVATE -fsanitize=${ORVANE_SANITIZE})
    endif()
endfunction()
