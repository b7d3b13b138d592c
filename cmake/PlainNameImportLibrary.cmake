# qx_plain_name_import_library(TARGET): replaces the import library of a DLL
# whose __stdcall exports carry both names (--add-stdcall-alias) with one that
# binds callers to the plain names. The linker's own import library binds them
# to "Name@N", which only this build of the DLL exports; every other caller of
# the DLL imports "Name".
#
# The linker writes the DLL's full export list; the filter keeps the decorated
# entries and drops their plain aliases; dlltool -k then makes an import library
# whose "_Name@N" symbols import "Name". C++ exports pass through unchanged.
set(QX_IMPORT_DEF_FILTER ${CMAKE_CURRENT_LIST_DIR}/import_def_filter.cmake)

function(qx_plain_name_import_library target)
    set(exports_def ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.def)
    set(import_def ${CMAKE_CURRENT_BINARY_DIR}/${target}.import.def)
    target_link_options(${target} PRIVATE -Wl,--output-def,${exports_def})
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DIN=${exports_def} -DOUT=${import_def} -P ${QX_IMPORT_DEF_FILTER}
        COMMAND ${CMAKE_DLLTOOL} -k -d ${import_def} -D $<TARGET_FILE_NAME:${target}>
                -l $<TARGET_LINKER_FILE:${target}>
        COMMENT "Import library of ${target} with plain stdcall names"
        VERBATIM)
endfunction()
