# mt_package(NAME [DEPS ...] [TEST_DEPS ...] [PCH_JSON])
#
# One static library per folder: every .cpp of the folder except *_test.cpp.
# The *_test.cpp files beside it build into one GoogleTest binary, NAME_test,
# registered with CTest. PCH_JSON precompiles nlohmann/json for the package.
function(mt_package name)
  cmake_parse_arguments(P "PCH_JSON" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  if(NOT sources)
    # A package of headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${P_DEPS})
    set(P_PCH_JSON OFF)
  else()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${P_DEPS})
  endif()
  if(P_PCH_JSON)
    target_precompile_headers(${name} PRIVATE <nlohmann/json.hpp>)
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE ${name} ${P_TEST_DEPS}
      GTest::gtest_main GTest::gmock)
    if(P_PCH_JSON)
      target_precompile_headers(${name}_test REUSE_FROM ${name})
    endif()
    gtest_discover_tests(${name}_test DISCOVERY_TIMEOUT 30
      PROPERTIES ENVIRONMENT "MT_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
