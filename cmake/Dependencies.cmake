find_package(Threads REQUIRED)

# An imported target from one header and the libraries that go with it. Found by file rather than by
# package, since OpenCV's package insists on every one of its modules.
function(find_dependency_files name header)
  find_path(${name}_INCLUDE ${header} PATH_SUFFIXES opencv4 REQUIRED)
  add_library(deps::${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(deps::${name} INTERFACE ${${name}_INCLUDE})
  foreach(library ${ARGN})
    find_library(${library}_LIBRARY ${library} REQUIRED)
    target_link_libraries(deps::${name} INTERFACE ${${library}_LIBRARY})
  endforeach()
endfunction()

find_dependency_files(opencv opencv2/core.hpp opencv_ximgproc opencv_photo opencv_features2d
                      opencv_imgcodecs opencv_imgproc opencv_core)
find_dependency_files(yaml yaml-cpp/yaml.h yaml-cpp)
find_dependency_files(protobuf_lite google/protobuf/message_lite.h protobuf-lite)
find_program(PROTOC protoc REQUIRED)

# Headers only: the OpenCL library itself is loaded at run time.
find_dependency_files(opencl_headers CL/cl.h)
target_compile_definitions(deps::opencl_headers INTERFACE CL_TARGET_OPENCL_VERSION=200
                           CL_USE_DEPRECATED_OPENCL_1_1_APIS CL_USE_DEPRECATED_OPENCL_1_2_APIS)

if(QOHDR_BUILD_TESTS)
  find_dependency_files(gtest gtest/gtest.h gtest_main gmock gtest)
  target_link_libraries(deps::gtest INTERFACE Threads::Threads)
endif()
