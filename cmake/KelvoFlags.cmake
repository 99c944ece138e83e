# Compiler and linker flags shared by every target.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Exact float results: no contraction into fused multiply-adds, no fast-math.
add_compile_options(-ffp-contract=off -fno-strict-aliasing -Wall -Wextra -Wno-unused-parameter)

# KELVO_SANITIZE: "address" (default: ASan + UBSan), "thread" (TSan), or "none".
set(KELVO_SANITIZE "address" CACHE STRING "Sanitizer set: address, thread or none")

if(KELVO_SANITIZE STREQUAL "address")
  set(_kelvo_san -fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer)
elseif(KELVO_SANITIZE STREQUAL "thread")
  set(_kelvo_san -fsanitize=thread -fno-omit-frame-pointer)
else()
  set(_kelvo_san "")
endif()
if(_kelvo_san)
  add_compile_options(${_kelvo_san})
  add_link_options(${_kelvo_san})
endif()

# Link with mold when it is there.
find_program(KELVO_MOLD mold)
if(KELVO_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

# Objects name source files relative to the source root: the debug information and any
# file name the compiler writes say "./Runtime/..." in every clone, never the clone's folder.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)

# ccache shares objects between builds, also between clones of the same commit in other
# folders: with base_dir at the source root it hashes the paths below it (sources, include
# folders, the unity batches of the build tree) as relative paths. The launcher sets it for
# every compile, so a plain cmake build gets it as well as `make`.
find_program(KELVO_CCACHE ccache)
find_program(KELVO_ENV env)
if(KELVO_CCACHE AND KELVO_ENV)
  set(_kelvo_launcher ${KELVO_ENV} CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} ${KELVO_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_kelvo_launcher})
  set(CMAKE_C_COMPILER_LAUNCHER ${_kelvo_launcher})
endif()

# Managed integer arithmetic wraps: script code gets -fwrapv. Managed objects are created
# zero-filled and then constructed, so the compiler must not treat fields that a
# constructor leaves alone as dead stores (-flifetime-dse=1 keeps the zero fill).
set(KELVO_SCRIPT_FLAGS -fwrapv -flifetime-dse=1)
