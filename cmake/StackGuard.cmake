# The stack protector's guard is each module's own (hardening/stack_guard.c),
# with the buffer checks linked in statically: the toolchain's shared
# stack-protector DLL seeds its guard through the CryptoAPI, which loads
# user32 into every process that loads a module of ours. No module links the
# flag's default libraries, so a check left unresolved fails the link.
#
# The archive is made when the build is configured (and again whenever its
# source changes), so that it can sit on every link line as a file. It stays
# private to our own modules: the installed package names neither it nor the
# compiler's libssp.a (found by the linker, not by path), so the package does
# not lead back into this build tree or the compiler's folders.
set(qx_stack_guard_source ${CMAKE_SOURCE_DIR}/hardening/stack_guard.c)
set(qx_stack_guard_dir ${CMAKE_BINARY_DIR}/stack_guard)
set(QX_STACK_GUARD_ARCHIVE ${qx_stack_guard_dir}/libqx_stack_guard.a)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${qx_stack_guard_source})
file(MAKE_DIRECTORY ${qx_stack_guard_dir})
file(REMOVE ${QX_STACK_GUARD_ARCHIVE})
execute_process(
    COMMAND ${CMAKE_C_COMPILER} -c -O2 -Wall -Wextra -Werror -fstack-protector-strong -D_FORTIFY_SOURCE=2
            ${qx_stack_guard_source} -o ${qx_stack_guard_dir}/stack_guard.obj
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_AR} rcs ${QX_STACK_GUARD_ARCHIVE} ${qx_stack_guard_dir}/stack_guard.obj
                COMMAND_ERROR_IS_FATAL ANY)
link_libraries("$<BUILD_INTERFACE:${QX_STACK_GUARD_ARCHIVE}>" "$<BUILD_INTERFACE:-l:libssp.a>"
               "$<BUILD_INTERFACE:advapi32>")
