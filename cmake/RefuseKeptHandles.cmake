# cmake -D OBJDUMP=<objdump> -D MODULE=<file.dll> -P RefuseKeptHandles.cmake
# Fails where a DLL imports what would keep a handle of the process at each of its loads:
# - a function that creates a semaphore or a mutex. Our own code creates none: its locks are slim locks, which need no
#   handle. What does is a piece of the compiler's runtime that keeps its lock for the life of the process.
# - a library that keeps a handle itself at each load and unload, such as the file dialog's, which brings the print
#   spooler's client. A DLL loads such a library only while it uses it, as platform/File.cpp does.

execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} could not read ${MODULE}")
endif()
cmake_path(GET MODULE FILENAME module)

# objdump lists each imported function on a line of its own, after its hint.
string(REGEX MATCHALL "[ \t](CreateSemaphore|CreateMutex)(Ex)?[AW]\n" imports "${headers}")
if(imports)
  list(GET imports 0 import)
  string(STRIP "${import}" import)
  message(FATAL_ERROR
    "${module} imports ${import}. Our own code creates no semaphore or mutex; a piece of the compiler's runtime "
    "that does keeps the handle until the process ends, one more at every load of the DLL. Link a version of the "
    "module's own in its place, as platform/ModuleRuntime.cpp does for the C++ library's locks.")
endif()

# and each imported library on a line "DLL Name: <name>", in the case that the import library gave it.
string(TOLOWER "${headers}" lowered)
string(REGEX MATCH "dll name: (comdlg32\\.dll|winspool\\.drv)\n" library "${lowered}")
if(library)
  message(FATAL_ERROR
    "${module} imports ${CMAKE_MATCH_1}, which keeps a handle of the process at each load of the DLL, as the library "
    "loads and unloads with it. Load it where it is used and free it afterwards, as ChooseFile in platform/File.cpp "
    "does.")
endif()
