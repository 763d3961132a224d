# Shared build rules. Each subsystem folder is one static library whose sources are every
# .cpp/.h in the folder (and its private subfolders listed by the caller); each test folder
# is one gtest binary.

set(VL_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# VL_SANITIZE builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test --asan).
# Any undefined behaviour stops the program, so a test run reports it as a failure.
option(VL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# ccache and mold when present; both are optional speed-ups.
find_program(VL_CCACHE ccache)
if(VL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VL_CCACHE})
endif()
find_program(VL_MOLD mold)
if(VL_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# vl_collect_sources(<out> DIRS <dir>... [RECURSE] [EXCLUDE <regex>] [ONLY <regex>])
# Every .cpp/.h of the folders (and their subfolders with RECURSE), relative to the caller.
function(vl_collect_sources out)
  cmake_parse_arguments(ARG "RECURSE" "EXCLUDE;ONLY" "DIRS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS ARG_DIRS)
    if(ARG_RECURSE)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    else()
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    endif()
    list(APPEND sources ${found})
  endforeach()
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(ARG_ONLY)
    list(FILTER sources INCLUDE REGEX "${ARG_ONLY}")
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Collects the sources named by the DIRS/RECURSE/EXCLUDE/ONLY arguments that the calling function
# parsed with the ARG prefix.
macro(vl_collect_parsed_sources out)
  set(_vl_pass)
  if(ARG_RECURSE)
    list(APPEND _vl_pass RECURSE)
  endif()
  if(ARG_EXCLUDE)
    list(APPEND _vl_pass EXCLUDE ${ARG_EXCLUDE})
  endif()
  if(ARG_ONLY)
    list(APPEND _vl_pass ONLY ${ARG_ONLY})
  endif()
  vl_collect_sources(${out} DIRS ${ARG_DIRS} ${_vl_pass})
endmacro()

# vl_add_library(<target> DIRS <dir>... [RECURSE] [EXCLUDE <regex>] [ONLY <regex>] [DEPS <target>...])
function(vl_add_library target)
  cmake_parse_arguments(ARG "RECURSE" "EXCLUDE;ONLY" "DIRS;DEPS" ${ARGN})
  vl_collect_parsed_sources(sources)
  if(NOT sources)
    # A subsystem folder that has no code yet: keep the target so dependants can name it.
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${VL_WARNINGS})
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# vl_add_test(<target> DIRS <dir>... [RECURSE] [EXCLUDE <regex>] [ONLY <regex>] DEPS <target>...
#             [EXTRA <source>...] [LABELS <label>...] [X11])
# EXTRA adds shared test sources (fixtures) from elsewhere under tests/.
# X11 tests run under xvfb-run; the rest run on the offscreen Qt platform.
function(vl_add_test target)
  cmake_parse_arguments(ARG "X11;RECURSE" "EXCLUDE;ONLY" "DIRS;DEPS;LABELS;EXTRA" ${ARGN})
  vl_collect_parsed_sources(sources)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources} ${ARG_EXTRA})
  target_compile_options(${target} PRIVATE ${VL_WARNINGS})
  target_link_libraries(${target} PRIVATE vl_test_main ${ARG_DEPS})
  target_compile_definitions(${target} PRIVATE VL_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
                                                VL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_X11)
    find_program(VL_XVFB_RUN xvfb-run REQUIRED)
    add_test(NAME ${target} COMMAND ${VL_XVFB_RUN} -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:${target}>)
    set_tests_properties(${target} PROPERTIES LABELS "x11;${ARG_LABELS}" ENVIRONMENT "VL_TEST_X11=1")
  else()
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${target} PROPERTIES TIMEOUT 600)
endfunction()
