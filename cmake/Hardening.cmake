# The hardening a Debian package is built with (what dpkg-buildflags gives with hardening=+all):
# position-independent executables, a stack protector and stack clash protection, control-flow
# protection where the processor has it, checked string and memory calls, and a relocation table
# that is read-only once the program has started. Set here rather than read from dpkg-buildflags
# so that every build of the project, packaged or not, is the one that is tested.
include(CheckPIESupported)
include(CheckCCompilerFlag)
include(CheckCXXCompilerFlag)

check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "HAVE${flag}" have)
  check_c_compiler_flag(${flag} ${have}_C)
  check_cxx_compiler_flag(${flag} ${have}_CXX)
  if(${have}_C AND ${have}_CXX)
    add_compile_options(${flag})
  endif()
endforeach()
add_compile_options(-Wformat -Werror=format-security)

# The checked calls need an optimising build, and the sanitizers do their own, finer checking
# of the same calls (ThreadSanitizer sees the plain calls, not the checked ones).
if(NOT VELORIN_SANITIZE AND NOT VELORIN_THREAD_SANITIZE)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()

add_link_options(LINKER:-z,relro LINKER:-z,now)
