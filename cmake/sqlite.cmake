# SQLite, with which the GeoPackages are written: the system's library on
# Linux (Debian's libsqlite3-dev). The Windows build compiles the SQLite
# amalgamation (sqlite3.c, sqlite3.h) into the program, from the first of:
# KEMDRA_SQLITE_SOURCE (a folder holding both); the copy a Qt source carries
# (src/3rdparty/sqlite of a qt6-base source in the Windows cache, which
# Debian's "+dfsg" source leaves out); Debian's own SQLite source in the cache
# with its amalgamation made (apt-get source sqlite3, then ./configure and
# make sqlite3.c in src/sqlite3-*); a MinGW sysroot's own SQLite.
if(WIN32)
  set(KEMDRA_SQLITE_SOURCE "" CACHE PATH "Folder of the SQLite amalgamation (sqlite3.c, sqlite3.h)")
  if(NOT KEMDRA_SQLITE_SOURCE)
    set(caches /var/cache/kemdra-windows $ENV{HOME}/.cache/kemdra-windows)
    if(DEFINED ENV{KEMDRA_WINDOWS_CACHE})
      list(PREPEND caches $ENV{KEMDRA_WINDOWS_CACHE})
    endif()
    foreach(cache ${caches})
      file(GLOB found LIST_DIRECTORIES true "${cache}/src/qt6-base-*/src/3rdparty/sqlite/sqlite3.c"
           "${cache}/src/sqlite3-*/sqlite3.c")
      if(found)
        list(GET found 0 amalgamation)
        get_filename_component(KEMDRA_SQLITE_SOURCE "${amalgamation}" DIRECTORY)
        break()
      endif()
    endforeach()
  endif()
  if(KEMDRA_SQLITE_SOURCE AND EXISTS "${KEMDRA_SQLITE_SOURCE}/sqlite3.c")
    message(STATUS "SQLite: the amalgamation in ${KEMDRA_SQLITE_SOURCE}")
    enable_language(C)
    add_library(kemdra_sqlite STATIC "${KEMDRA_SQLITE_SOURCE}/sqlite3.c")
    target_include_directories(kemdra_sqlite SYSTEM PUBLIC "${KEMDRA_SQLITE_SOURCE}")
    # Nothing of SQLite's that a GeoPackage writer does not need, and no
    # library to load at run time.
    target_compile_definitions(kemdra_sqlite PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION
                                                     SQLITE_DQS=0)
    set_target_properties(kemdra_sqlite PROPERTIES C_VISIBILITY_PRESET hidden)
    add_library(SQLite::SQLite3 ALIAS kemdra_sqlite)
    return()
  endif()
endif()
find_package(SQLite3)
if(NOT SQLite3_FOUND)
  if(WIN32)
    message(FATAL_ERROR "SQLite not found for Windows: give -DKEMDRA_SQLITE_SOURCE=<folder of "
                        "sqlite3.c and sqlite3.h>, or make the amalgamation in the Windows cache: "
                        "cd <cache>/src && apt-get source sqlite3 && cd sqlite3-* && ./configure "
                        "&& make sqlite3.c")
  endif()
  message(FATAL_ERROR "SQLite not found: install libsqlite3-dev (scripts/setup does)")
endif()
