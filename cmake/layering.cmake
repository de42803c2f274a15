# Fails the build when a source breaks the layering of src/:
#  - a source of the processing core (fs, records, processor, positions,
#    pictures, archive, workflow) reaches for Qt Widgets. The core does not
#    link Widgets, so <QMessageBox> is not found; but <QtWidgets/...> resolves
#    through Qt's common include folder, and this check closes that door;
#  - a source includes a header of a folder above its own. Each folder may use
#    the folders of a lower rank and its own: the file layer fs, records, then
#    the processor (the commands' state and declarations), then positions and
#    pictures (which do not use each other), archive, the workflow, and at the
#    top the window and kemdra-batch;
#  - a source names a type that a folder of its own rank or above defines,
#    even without its header (a forward declaration, a reference, a pointer).
#    The types of a folder are the classes and structs its sources define at
#    the start of a line; a name counts as a word of a line of code (not of a
#    comment), and a folder may use the names it defines itself;
#  - a source outside fs/ tests the system it is built for with the
#    preprocessor (_WIN32, WIN32, Q_OS_..., __linux__, __APPLE__): what differs
#    between the systems lives in the file layer, one source per system that
#    CMake picks, and the rest of the program asks fs/ (fs/platform.h).
cmake_minimum_required(VERSION 3.20)
# Run as: cmake -DSOURCES_DIR=<src> -P layering.cmake
set(folders fs records processor positions pictures archive workflow window batch)
set(rank_fs 0)
set(rank_records 1)
set(rank_processor 2)
set(rank_positions 3)
set(rank_pictures 3)
set(rank_archive 4)
set(rank_workflow 5)
set(rank_window 6)
set(rank_batch 6)
set(core fs records processor positions pictures archive workflow)

# The types each folder defines: names_<folder>.
set(definition "^(class|struct)[ \t]+([A-Za-z_][A-Za-z0-9_]*)([ \t]+final)?[ \t]*(:[^:]|{|$)")
foreach(folder ${folders})
  set(names_${folder} "")
  file(GLOB_RECURSE sources ${SOURCES_DIR}/${folder}/*.h ${SOURCES_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    file(STRINGS ${source} hits REGEX "${definition}")
    foreach(hit ${hits})
      string(REGEX REPLACE "${definition}.*" "\\2" name "${hit}")
      list(APPEND names_${folder} ${name})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names_${folder})
endforeach()

# The types a folder may not name, with the folder that defines each:
# forbidden_<folder> and owner_<folder>_<name>.
foreach(folder ${folders})
  set(forbidden_${folder} "")
  foreach(other ${folders})
    if(NOT other STREQUAL folder AND NOT rank_${other} LESS rank_${folder})
      foreach(name ${names_${other}})
        if(NOT name IN_LIST names_${folder})
          list(APPEND forbidden_${folder} ${name})
          set(owner_${folder}_${name} ${other})
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()

# One line per break, each on a line of its own (a line of code may hold a ";").
set(found "")
foreach(folder ${folders})
  file(GLOB_RECURSE sources ${SOURCES_DIR}/${folder}/*.h ${SOURCES_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    if(folder IN_LIST core)
      file(STRINGS ${source} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]QtWidgets[/>\"]")
      foreach(hit ${hits})
        string(STRIP "${hit}" hit)
        string(APPEND found "\n  ${source}: ${hit} (the core links Qt Core and Gui only)")
      endforeach()
    endif()
    file(STRINGS ${source} hits REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(hit ${hits})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" used "${hit}")
      if(NOT used STREQUAL folder AND DEFINED rank_${used}
         AND NOT rank_${used} LESS rank_${folder})
        string(STRIP "${hit}" hit)
        string(APPEND found "\n  ${source}: ${hit} (${folder}/ may not use ${used}/)")
      endif()
    endforeach()
    if(forbidden_${folder})
      list(JOIN forbidden_${folder} "|" alternatives)
      set(word "(^|[^A-Za-z0-9_])(${alternatives})([^A-Za-z0-9_]|$)")
      file(STRINGS ${source} hits REGEX "${word}")
      foreach(hit ${hits})
        # The text of a string literal is a message for the operator, and what
        # follows // is a comment: prose may speak of any folder.
        string(REGEX REPLACE "\"([^\"\\\\]|\\\\.)*\"" "\"\"" code "${hit}")
        string(REGEX REPLACE "//.*" "" code "${code}")
        if(code MATCHES "${word}")
          set(name "${CMAKE_MATCH_2}")
          string(STRIP "${hit}" hit)
          string(APPEND found
                 "\n  ${source}: ${hit} (${folder}/ may not name ${name} of ${owner_${folder}_${name}}/)")
        endif()
      endforeach()
    endif()
  endforeach()
endforeach()
# Every source below src/ but the file layer's, whatever its folder.
set(platform_test "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif|elifdef|elifndef)([ \t(!]|$).*(WIN32|WIN64|Q_OS_|__linux__|__APPLE__|__unix__)")
file(GLOB_RECURSE sources ${SOURCES_DIR}/*.h ${SOURCES_DIR}/*.cpp)
foreach(source ${sources})
  file(RELATIVE_PATH relative ${SOURCES_DIR} ${source})
  if(relative MATCHES "^fs/")
    continue()
  endif()
  file(STRINGS ${source} hits REGEX "${platform_test}")
  foreach(hit ${hits})
    string(STRIP "${hit}" hit)
    string(APPEND found "\n  ${source}: ${hit} (a test of the system belongs in fs/)")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Layering of the sources broken:${found}")
endif()
