# cmake -D OBJDUMP=<objdump> -D MODULE=<file.dll> -P RefuseKeptHandles.cmake
# Fails where a DLL imports a function that creates a semaphore or a mutex. Our own code creates none: its locks are
# slim locks, which need no handle. What does is a piece of the compiler's runtime that keeps its lock for the life of
# the process, so that each load of the DLL would leave a handle behind.

execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} could not read ${MODULE}")
endif()

# objdump lists each imported function on a line of its own, after its hint.
string(REGEX MATCHALL "[ \t](CreateSemaphore|CreateMutex)(Ex)?[AW]\n" imports "${headers}")
if(imports)
  list(GET imports 0 import)
  string(STRIP "${import}" import)
  cmake_path(GET MODULE FILENAME module)
  message(FATAL_ERROR
    "${module} imports ${import}. Our own code creates no semaphore or mutex; a piece of the compiler's runtime "
    "that does keeps the handle until the process ends, one more at every load of the DLL. Link a version of the "
    "module's own in its place, as platform/ModuleRuntime.cpp does for the C++ library's locks.")
endif()
