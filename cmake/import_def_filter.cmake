# Turns the export list the linker wrote (--output-def) into the module
# definition for dlltool -k: "Name = Name@N" aliases go (dlltool -k derives
# the plain import name from "Name@N" itself), ordinals go (callers import by
# name), everything else stays as it is.
#
# usage: cmake -DIN=exports.def -DOUT=import.def -P import_def_filter.cmake
cmake_minimum_required(VERSION 3.20)
file(STRINGS ${IN} lines)
set(text "")
foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*[^ \t]+ = ")
        continue()
    endif()
    string(REGEX REPLACE "[ \t]+@[0-9]+" "" line "${line}")
    string(APPEND text "${line}\n")
endforeach()
file(WRITE ${OUT} "${text}")
