# Shared build rules. Each subsystem folder is one static library whose sources are every
# .cpp/.h in the folder (and its private subfolders listed by the caller); each test folder
# is one gtest binary.

# In the tests' build type a warning from the project's own sources is an error, so that none
# creeps in unseen among the build's output. The system headers are included as such and do not
# warn; where the compiler's flow analysis reports a false positive of one of them through the
# project's code, that one place silences it with a pragma and says why.
set(VL_WARNINGS -Wall -Wextra -Wno-missing-field-initializers $<$<CONFIG:Test>:-Werror>)

# VL_SANITIZE builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test --asan).
# Any undefined behaviour stops the program, so a test run reports it as a failure.
option(VL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The tests' build type, "Test" (scripts/test configures it): optimised enough that the tests
# run quickly, without debug information, whose cost is most of a compile and of every link. Measured
# on 26 of the unity batches (user+sys CPU seconds, object bytes): -O2 -g 224 s 142 MB; -O1 -g1
# 167 s 31 MB; -Og -g0 116 s 12 MB; -O1 -g0 109 s 8 MB; -O0 -g0 103 s 36 MB. A target that reads its
# own line tables (the crash tests' child) adds -g1 itself. Configure an iteration build with
# -DCMAKE_BUILD_TYPE=Test to share the compiler cache with scripts/test.
# (CMake makes an empty entry for a build type it does not know: fill that one.)
if(NOT CMAKE_CXX_FLAGS_TEST)
  set(CMAKE_CXX_FLAGS_TEST "-O1 -g0" CACHE STRING "C++ compiler flags of the Test build type" FORCE)
endif()
foreach(kind EXE SHARED MODULE STATIC)
  set(CMAKE_${kind}_LINKER_FLAGS_TEST "" CACHE STRING "${kind} linker flags of the Test build type")
endforeach()
mark_as_advanced(CMAKE_CXX_FLAGS_TEST CMAKE_EXE_LINKER_FLAGS_TEST CMAKE_SHARED_LINKER_FLAGS_TEST
                 CMAKE_MODULE_LINKER_FLAGS_TEST CMAKE_STATIC_LINKER_FLAGS_TEST)

# ccache and mold when present; both are optional speed-ups.
find_program(VL_CCACHE ccache)
if(VL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VL_CCACHE})
endif()
find_program(VL_MOLD mold)
if(VL_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Unity builds: each target compiles its sources in batches, one translation unit per batch, so the
# Qt, gtest and standard headers are parsed, and the inline functions and templates they bring are
# instantiated and compiled, once per batch instead of once per file. That share is fixed per unit
# (about 6 CPU seconds for a library's, 18 for a test's with gtest and QTest), so the batches are
# large: 32 sources; the settings tests' 15 files took 62 s in two units and 44 s in one. The batches
# follow the sorted file list, so a new file moves the batch boundaries after it: any two files of
# one target may come to share a batch. Keep file-local names (anonymous namespaces, static
# functions, test fixtures, constants and helpers) specific to their file; a using-directive at
# file scope reaches the files after it in the batch, so prefer using-declarations. A clash shows
# as a redefinition or an ambiguous call; VL_UNITY_BATCH_SIZE=0 puts a whole target in one batch,
# which shows every clash at once; -DVL_UNITY_BUILD=OFF compiles file by file.
option(VL_UNITY_BUILD "Compile each target in batches of sources" ON)
set(VL_UNITY_BATCH_SIZE 32 CACHE STRING "Sources per unity batch (0: the whole target)")

# vl_enable_unity(<target>): batches the target's sources when unity builds are on.
function(vl_enable_unity target)
  if(VL_UNITY_BUILD)
    # The batch size counts the project's own sources: moc's outputs (vl_moc_sources) ride along
    # with the sources before them, the batches as many as without them.
    set(size ${VL_UNITY_BATCH_SIZE})
    if(size GREATER 0)
      get_target_property(sources ${target} SOURCES)
      list(FILTER sources INCLUDE REGEX "[.]cpp$")
      list(LENGTH sources all)
      list(FILTER sources EXCLUDE REGEX "/moc_[^/]*[.]cpp$")
      list(LENGTH sources own)
      if(own GREATER 0)
        math(EXPR batches "(${own} + ${size} - 1) / ${size}")
        math(EXPR size "(${all} + ${batches} - 1) / ${batches}")
      endif()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
    # A batch includes its sources like headers, so GCC takes a coroutine frame or a member of a
    # file-local type for a header's type that names a file-local one and warns; nothing is wrong.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Qt's moc for the project's own targets, in place of AUTOMOC. AUTOMOC runs moc with every include
# folder of the target, and moc then reads Qt's and the other libraries' headers through each
# header's includes, about two CPU seconds a header of which the output needs none: a header's
# moc output is the same without them. It also compiles each target's moc outputs in a unit of
# their own (mocs_compilation), which parses the Qt headers and every moc'd header of the target
# once more, and runs a step per target on every build. Here each header's moc output is a
# source of the target placed right after the header's own source file, so it is compiled in the
# unity batch that has parsed the header already; moc reads the header alone (0.04 s).
# A class with Q_OBJECT in a .cpp file includes "<name>.moc" at the end of that file.
set(VL_MOC_MACROS "^[ \t]*(Q_OBJECT|Q_GADGET|Q_GADGET_EXPORT|Q_NAMESPACE|Q_NAMESPACE_EXPORT)([ \t]|$)")
# The compiler's own macros, which moc would otherwise not know (as AUTOMOC's moc_predefs.h).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dM -E -x c++ -std=c++20 /dev/null
                OUTPUT_VARIABLE vl_moc_predefs RESULT_VARIABLE vl_moc_predefs_result)
if(vl_moc_predefs_result EQUAL 0)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/moc_predefs.h CONTENT "${vl_moc_predefs}" @ONLY)
  set(VL_MOC_OPTIONS --include ${PROJECT_BINARY_DIR}/moc_predefs.h)
endif()
list(APPEND VL_MOC_OPTIONS -DQT_NO_KEYWORDS -DQT_USE_QSTRINGBUILDER)

# vl_moc_sources(<out> <target> <source>...): the sources with the moc outputs of their classes;
# <out>_INCLUDE names the folder of the .moc files the target's sources include, when there are any.
function(vl_moc_sources out target)
  set(${out}_INCLUDE "" PARENT_SCOPE)
  set(result)
  set(mocced)
  set(include_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc/include)
  foreach(source IN LISTS ARGN)
    list(APPEND result ${source})
    get_filename_component(path ${source} ABSOLUTE)
    get_filename_component(dir ${path} DIRECTORY)
    get_filename_component(stem ${path} NAME_WE)
    get_filename_component(ext ${path} LAST_EXT)
    set(inputs)
    if(ext STREQUAL ".cpp")
      # A class declared in the .cpp file itself.
      file(STRINGS ${path} found REGEX "${VL_MOC_MACROS}" LIMIT_COUNT 1)
      if(found)
        set(output ${include_dir}/${stem}.moc)
        add_custom_command(OUTPUT ${output} COMMAND Qt6::moc ${VL_MOC_OPTIONS} ${path} -o ${output}
                           DEPENDS ${path} COMMENT "Running moc on ${source}" VERBATIM)
        list(APPEND result ${output})
        set(${out}_INCLUDE ${include_dir} PARENT_SCOPE)
      endif()
      # The header beside it, when the target does not list it (a shared fixture's source).
      set(header ${dir}/${stem}.h)
      if(EXISTS ${header})
        list(APPEND inputs ${header})
      endif()
    elseif(ext STREQUAL ".h")
      set(inputs ${path})
    endif()
    foreach(header IN LISTS inputs)
      if(header IN_LIST mocced)
        continue()
      endif()
      list(APPEND mocced ${header})
      file(STRINGS ${header} found REGEX "${VL_MOC_MACROS}" LIMIT_COUNT 1)
      if(NOT found)
        continue()
      endif()
      get_filename_component(header_dir ${header} DIRECTORY)
      get_filename_component(header_stem ${header} NAME_WE)
      file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${header_dir})
      set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc/${relative}/moc_${header_stem}.cpp)
      add_custom_command(OUTPUT ${output} COMMAND Qt6::moc ${VL_MOC_OPTIONS} ${header} -o ${output}
                         DEPENDS ${header} COMMENT "Running moc on ${relative}/${header_stem}.h" VERBATIM)
      list(APPEND result ${output})
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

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
  set_property(GLOBAL APPEND PROPERTY VL_LIBRARIES ${target})
  if(NOT sources)
    # A subsystem folder that has no code yet: keep the target so dependants can name it.
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  vl_moc_sources(sources ${target} ${sources})
  add_library(${target} STATIC ${sources})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_include_directories(${target} PRIVATE ${sources_INCLUDE})
  vl_enable_unity(${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${VL_WARNINGS})
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# vl_add_test(<target> DIRS <dir>... [RECURSE] [EXCLUDE <regex>] [ONLY <regex>] DEPS <target>...
#             [EXTRA <source>...] [LABELS <label>...] [X11] [SPLIT])
# EXTRA adds shared test sources (fixtures) from elsewhere under tests/.
# X11 tests run under xvfb-run; the rest run on the offscreen Qt platform.
# SPLIT runs the binary as one ctest test per test file (`<target>.<file>`, the file's suites
# through a gtest filter), so that the files of a long binary run side by side and each has a
# limit of its own; `<target>.rest` runs whatever no file's entry names.
function(vl_add_test target)
  cmake_parse_arguments(ARG "X11;RECURSE;SPLIT" "EXCLUDE;ONLY" "DIRS;DEPS;LABELS;EXTRA" ${ARGN})
  vl_collect_parsed_sources(sources)
  if(NOT sources)
    return()
  endif()
  vl_moc_sources(compiled ${target} ${sources} ${ARG_EXTRA})
  add_executable(${target} ${compiled})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_include_directories(${target} PRIVATE ${compiled_INCLUDE})
  vl_enable_unity(${target})
  # The tests' own code at -Og in the Test build type (the code under test keeps -O1): a test unit
  # is mostly gtest and QTest macros, compiled for one run. The settings tests' unit (15 files):
  # -O1 42 s, -O0 40-53 s (an object three times as large), -Og 32-48 s, the least each time.
  target_compile_options(${target} PRIVATE ${VL_WARNINGS} $<$<CONFIG:Test>:-Og>)
  target_link_libraries(${target} PRIVATE vl_test_main ${ARG_DEPS})
  target_compile_definitions(${target} PRIVATE VL_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
                                                VL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(runs ${target})
  set(filters "")
  if(ARG_SPLIT)
    set(runs)
    set(named)
    foreach(source IN LISTS sources)
      vl_test_suites_of(suites ${source})
      if(NOT suites)
        continue()
      endif()
      get_filename_component(stem ${source} NAME_WE)
      string(REGEX REPLACE "_test$" "" stem "${stem}")
      set(patterns)
      foreach(suite IN LISTS suites)
        list(APPEND patterns "${suite}.*" "*/${suite}.*")
      endforeach()
      list(APPEND named ${patterns})
      list(JOIN patterns ":" filter)
      list(APPEND runs ${target}.${stem})
      list(APPEND filters "--gtest_filter=${filter}")
    endforeach()
    list(JOIN named ":" filter)
    list(APPEND runs ${target}.rest)
    list(APPEND filters "--gtest_filter=-${filter}")
  else()
    set(filters "-")
  endif()
  foreach(run filter IN ZIP_LISTS runs filters)
    if(filter STREQUAL "-")
      set(filter "")
    endif()
    if(ARG_X11)
      find_program(VL_XVFB_RUN xvfb-run REQUIRED)
      add_test(NAME ${run} COMMAND ${VL_XVFB_RUN} -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:${target}> ${filter})
      # Text recognition (tesseract) in one thread: its OpenMP teams of four spin at each barrier
      # for members a loaded machine has not scheduled (five readings of one settings page took
      # 3.5 s with the limit and did not end in 11 minutes without it, at a load of 28 on eight
      # cores). libgomp reads the limit when it is loaded, before main: it is set here, for the
      # test and the programs it starts.
      # Each takes one of the machine's desktop slots (scripts/test gives ctest a resource spec
      # with half as many as cores): a desktop test runs several programs at once.
      set_tests_properties(${run} PROPERTIES LABELS "x11;${ARG_LABELS}" ENVIRONMENT "VL_TEST_X11=1;OMP_THREAD_LIMIT=1"
                                             RESOURCE_GROUPS "desktops:1")
    else()
      add_test(NAME ${run} COMMAND ${target} ${filter})
      set_tests_properties(${run} PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VL_TEST_PACKAGES=1;OMP_THREAD_LIMIT=1")
    endif()
    set_tests_properties(${run} PROPERTIES TIMEOUT 600)
  endforeach()
  set_property(TARGET ${target} PROPERTY VL_TEST_RUNS ${runs})
endfunction()

# vl_test_suites_of(<out> <source>): the gtest suites a test file defines (TEST, TEST_F, TEST_P,
# TYPED_TEST at the start of a line).
function(vl_test_suites_of out source)
  file(STRINGS ${source} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\([A-Za-z0-9_]+,")
  set(suites)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[A-Z_]+\\(([A-Za-z0-9_]+),.*" "\\1" suite "${line}")
    list(APPEND suites ${suite})
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${out} ${suites} PARENT_SCOPE)
endfunction()

# vl_collect_dependencies(<out> <target>): the target and every project library it depends on,
# directly or through others.
function(vl_collect_dependencies out target)
  set(seen ${target})
  set(queue ${target})
  get_property(libraries GLOBAL PROPERTY VL_LIBRARIES)
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    # An executable (the process entry) names what it links privately.
    get_target_property(type ${current} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    foreach(link IN LISTS links)
      if(link IN_LIST libraries AND NOT link IN_LIST seen)
        list(APPEND seen ${link})
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# vl_write_include_rules(<file>): for every project library, its source files (relative to the
# project) and the libraries it may include from. The include check of the tests reads it, so the
# rule "dependencies only downward" follows the targets as they are declared here.
function(vl_write_include_rules file)
  get_property(libraries GLOBAL PROPERTY VL_LIBRARIES)
  set(text "")
  foreach(library IN LISTS libraries)
    vl_collect_dependencies(allowed ${library})
    list(JOIN allowed " " allowed_text)
    string(APPEND text "library ${library}\nallows ${allowed_text}\n")
    get_target_property(type ${library} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(sources ${library} SOURCES)
      get_target_property(folder ${library} SOURCE_DIR)
      foreach(source IN LISTS sources)
        # moc's outputs, in the build folder, count as the headers' own.
        cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${source}" NORMALIZE generated)
        if(generated)
          continue()
        endif()
        if(NOT IS_ABSOLUTE "${source}")
          set(source "${folder}/${source}")
        endif()
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
        string(APPEND text "file ${relative}\n")
      endforeach()
    endif()
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${text}")
endfunction()
