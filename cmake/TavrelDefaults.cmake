# Shared compiler settings for the project's own targets.

find_program(TAVREL_CCACHE ccache)
if(TAVREL_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER "${TAVREL_CCACHE}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${TAVREL_CCACHE}")
endif()

if(TAVREL_SANITIZE)
  string(REPLACE "," ";" _tavrel_sanitizers "${TAVREL_SANITIZE}")
  foreach(_s IN LISTS _tavrel_sanitizers)
    add_compile_options(-fsanitize=${_s})
    add_link_options(-fsanitize=${_s})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=all)
  # Clang 14's function-type check cannot emit coroutines that are split into parts ("Cannot
  # represent a difference across sections"); the check only concerns calls through mistyped
  # function pointers.
  if("undefined" IN_LIST _tavrel_sanitizers AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-fno-sanitize=function)
  endif()
  add_link_options(-fno-sanitize-recover=all)
endif()

# Warnings apply to our targets only, not to generated or third-party code.
function(tavrel_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(TAVREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Batches a target's sources into a few translation units, so the Qt, QCoro, JSON and GoogleTest
# headers are parsed once per batch instead of once per file. File-local names must therefore be
# unique within a target. A batch size of 0 puts a whole target in one unit: a quick way to find
# every clash at once, whichever batches the files would fall into later.
set(TAVREL_UNITY_BATCH_SIZE 12 CACHE STRING "Sources per unity translation unit (0: one per target)")
function(tavrel_unity_build target)
  if(TAVREL_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TAVREL_UNITY_BATCH_SIZE})
  endif()
endfunction()

# For code whose optimised build must stay one unit per file (the learning engine: its files are
# what the benchmarks measure): batched only in instrumented builds, which check it but never time it.
function(tavrel_instrumented_unity_build target)
  if(TAVREL_SANITIZE)
    tavrel_unity_build(${target})
  else()
    set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  endif()
endfunction()

# Precompiled headers: the standard, Qt, QCoro and JSON headers nearly every unit of a target reads,
# parsed once per target instead of once per unity batch (about a quarter of an instrumented unit's
# compile). On by default in the instrumented and fuzzing builds, which CI builds without a warm
# compiler cache; the plain build keeps its objects shared through the compiler cache as they are.
if(TAVREL_SANITIZE OR TAVREL_FUZZ)
  set(_tavrel_pch_default ON)
else()
  set(_tavrel_pch_default OFF)
endif()
option(TAVREL_PRECOMPILE_HEADERS "Precompile the common headers of each target" ${_tavrel_pch_default})
set(TAVREL_PCH_STANDARD <algorithm> <array> <cstdint> <functional> <memory> <optional> <string>
  <string_view> <utility> <variant> <vector>)
set(TAVREL_PCH_QT_CORE <QByteArray> <QDateTime> <QHash> <QList> <QObject> <QPointer> <QSet> <QString>
  <QStringList> <QUuid> <QVariant> <QCoro/QCoroTask> <nlohmann/json.hpp>)
# tavrel_precompile_headers(TARGET HEADER...): the given headers precompiled for the target, when on.
function(tavrel_precompile_headers target)
  if(TAVREL_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# Collects a module's sources: every .cpp/.h below the given folders.
function(tavrel_collect_sources out)
  set(_all)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
      "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
    list(APPEND _all ${_found})
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

if(TAVREL_FUZZ)
  # Coverage instrumentation for everything the fuzzers link.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
