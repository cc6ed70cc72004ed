# Helpers shared by every module of the project.

# Puts a deliverable (program or shared library) into the staged Bin folder,
# so the program runs from the build tree in the installed shape.
function(qn_stage_binary target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${QN_STAGE_BIN}"
    LIBRARY_OUTPUT_DIRECTORY "${QN_STAGE_BIN}"
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN")
endfunction()

# Declares a shared module that exports an ordinal table.
#   qn_module(<target> ORDINALS <list file> SOURCES <src>... [OMIT <ordinal>] [OUTPUT_NAME <name>] [NO_STAGE])
# The list file holds one QN_ORDINAL(number, name) line per entry point; it is
# the module's only export list. OMIT builds a copy that leaves one ordinal out
# of the table (test copies of components).
function(qn_module target)
  cmake_parse_arguments(M "NO_STAGE" "ORDINALS;OMIT;OUTPUT_NAME" "SOURCES" ${ARGN})
  add_library(${target} SHARED ${M_SOURCES})
  get_filename_component(list_abs "${M_ORDINALS}" ABSOLUTE)
  target_compile_definitions(${target} PRIVATE
    QN_ORDINAL_LIST="${list_abs}"
    QN_MODULE_VERSION_TEXT="${QN_VERSION_TEXT}")
  if(DEFINED M_OMIT)
    target_compile_definitions(${target} PRIVATE QN_OMIT_ORDINAL=${M_OMIT})
  endif()
  if(M_OUTPUT_NAME)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME "${M_OUTPUT_NAME}")
  endif()
  set_target_properties(${target} PROPERTIES PREFIX "lib")
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  target_link_libraries(${target} PRIVATE qn_platform)
  if(NOT M_NO_STAGE)
    qn_stage_binary(${target})
    qn_stage_depends(${target})
  endif()
endfunction()

# Makes the staging step wait for a target (a deliverable or a staging tool).
function(qn_stage_depends target)
  set_property(GLOBAL APPEND PROPERTY QN_STAGE_DEPENDS ${target})
endfunction()
