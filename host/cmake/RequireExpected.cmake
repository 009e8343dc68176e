# The code returns std::expected throughout; a compiler or standard library without it would
# fail deep inside the build with a message that names no cause, so configuring stops here.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([[
#include <expected>
int main() {
  std::expected<int, int> value{1};
  return *value - 1;
}
]] VELTRANE_HAS_STD_EXPECTED)
if(NOT VELTRANE_HAS_STD_EXPECTED)
  message(FATAL_ERROR
    "Veltrane Desktop needs a C++23 compiler and standard library with std::expected (such as "
    "GCC 12 or later); ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} with its standard "
    "library does not provide it.")
endif()
