# The few kinds of target that this project has.

set(DIST_DIR ${PROJECT_BINARY_DIR}/dist)

find_program(WIDL NAMES widl-stable widl REQUIRED)
find_program(HOST_CXX NAMES g++ c++ REQUIRED)
file(GLOB WINE_LIBRARY_DIRS /usr/lib/*/wine/*-windows)
find_path(STDOLE_DIR stdole2.tlb PATHS ${WINE_LIBRARY_DIRS} REQUIRED)
math(EXPR POINTER_BITS "${CMAKE_SIZEOF_VOID_P} * 8")

# What all of our own code is compiled with. Includes are written from the root: "platform/ComPtr.h".
add_library(settings INTERFACE)
target_include_directories(settings INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
target_compile_definitions(settings INTERFACE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
target_compile_options(settings INTERFACE "$<$<COMPILE_LANGUAGE:CXX>:-Wall;-Wextra;-Werror>")
target_link_libraries(settings INTERFACE ole32 oleaut32 uuid rpcrt4 comctl32)

# What each DLL links as objects of its own, in place of the parts of the compiler's runtime that would keep something of
# the process after the DLL unloads. The 32-bit compiler's exceptions unwind through frame records that the module
# registers at load; the 64-bit one's through the system's own tables, which need no registry.
set(MODULE_UNWIND_TABLE_SOURCE ${PROJECT_SOURCE_DIR}/platform/ModuleUnwindTable.cpp)
set(MODULE_RUNTIME_SOURCES ${PROJECT_SOURCE_DIR}/platform/ModuleEntry.cpp
                           ${PROJECT_SOURCE_DIR}/platform/ModuleThreadLocals.cpp
                           ${PROJECT_SOURCE_DIR}/platform/ModuleRuntime.cpp)
if(MINGW_ARCH STREQUAL i686)
  list(APPEND MODULE_RUNTIME_SOURCES ${MODULE_UNWIND_TABLE_SOURCE})
endif()

# What refuses a thread_local object with a destructor, or a key of the C++ library's threads, in a DLL. Each DLL links
# it as a library, after all of the libraries of its folders, which depend on settings, and before the C++ library.
set(NO_THREAD_LOCAL_DESTRUCTORS_SOURCE ${PROJECT_SOURCE_DIR}/platform/NoThreadLocalDestructors.cpp
                                       ${PROJECT_SOURCE_DIR}/platform/NoThreadKeys.cpp)
add_library(no_thread_local_destructors STATIC ${NO_THREAD_LOCAL_DESTRUCTORS_SOURCE})
target_link_libraries(settings
                      INTERFACE $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>:no_thread_local_destructors>)

# add_folder_library(<name> <libraries>...): the .cpp files of this folder as a static library.
function(add_folder_library name)
  file(GLOB sources CONFIGURE_DEPENDS *.cpp)
  list(FILTER sources EXCLUDE REGEX "Main\\.cpp$")
  list(REMOVE_ITEM sources ${MODULE_RUNTIME_SOURCES} ${MODULE_UNWIND_TABLE_SOURCE} ${NO_THREAD_LOCAL_DESTRUCTORS_SOURCE})
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC settings ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE settings ${ARGN})
  endif()
endfunction()

# add_com_server(<name> <sources>...): a self-registering DLL in dist/. Its build fails where it would create a lock
# that it cannot give back, or import a library that keeps a handle at each load.
function(add_com_server name)
  add_library(${name} MODULE ${ARGN} ${PROJECT_SOURCE_DIR}/platform/ComServer.def ${MODULE_RUNTIME_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${DIST_DIR})
  target_link_options(${name} PRIVATE LINKER:--enable-stdcall-fixup)
  add_custom_command(
    TARGET ${name}
    POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D OBJDUMP=${CMAKE_OBJDUMP} -D MODULE=$<TARGET_FILE:${name}> -P
            ${PROJECT_SOURCE_DIR}/cmake/RefuseKeptHandles.cmake
    VERBATIM)
endfunction()

# compile_idl(<file.idl> <output.h|output.tlb> [OPTIONS <widl options>...] [DEPENDS <files>...])
function(compile_idl idl output)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "OPTIONS;DEPENDS")
  file(GLOB included ${PROJECT_SOURCE_DIR}/interfaces/*.idl)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${WIDL} --win${POINTER_BITS} -L ${STDOLE_DIR} -I ${PROJECT_SOURCE_DIR}/interfaces ${arg_OPTIONS}
            -o ${output} ${idl}
    DEPENDS ${idl} ${included} ${arg_DEPENDS}
    VERBATIM)
endfunction()

# generate_from_tables(<generator.cpp> OUTPUTS <files>... [ARGUMENTS <arguments>...])
# Builds a generator for the build machine and runs it. It may include only headers that are free of Windows.
function(generate_from_tables source)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "OUTPUTS;ARGUMENTS")
  cmake_path(GET source STEM name)
  set(generator ${CMAKE_CURRENT_BINARY_DIR}/${name})
  add_custom_command(
    OUTPUT ${generator}
    COMMAND ${HOST_CXX} -std=c++20 -Wall -Wextra -Werror -I ${PROJECT_SOURCE_DIR} -MD -MF ${generator}.d
            -o ${generator} ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    DEPENDS ${source}
    DEPFILE ${generator}.d
    VERBATIM)
  add_custom_command(OUTPUT ${arg_OUTPUTS} COMMAND ${generator} ${arg_ARGUMENTS} DEPENDS ${generator} VERBATIM)
endfunction()

# embeds(<file.rc> <files>...): rebuilds the resource script when a file that it embeds changes.
function(embeds script)
  set_property(SOURCE ${script} APPEND PROPERTY OBJECT_DEPENDS ${ARGN})
endfunction()
