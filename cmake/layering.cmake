# Fails the build when a source breaks the layering of src/:
#  - a source of the processing core (records, processor, positions, pictures,
#    archive, workflow) reaches for Qt Widgets. The core does not link Widgets,
#    so <QMessageBox> is not found; but <QtWidgets/...> resolves through Qt's
#    common include folder, and this check closes that door;
#  - a source includes a header of a folder above its own. Each folder may use
#    the folders of a lower rank and its own: records, then the processor (the
#    commands' state and declarations), then positions and pictures (which do
#    not use each other), archive, the workflow, and at the top the window and
#    kemdra-batch.
cmake_minimum_required(VERSION 3.20)
# Run as: cmake -DSOURCES_DIR=<src> -P layering.cmake
set(folders records processor positions pictures archive workflow window batch)
set(rank_records 0)
set(rank_processor 1)
set(rank_positions 2)
set(rank_pictures 2)
set(rank_archive 3)
set(rank_workflow 4)
set(rank_window 5)
set(rank_batch 5)
set(core records processor positions pictures archive workflow)

set(found "")
foreach(folder ${folders})
  file(GLOB_RECURSE sources ${SOURCES_DIR}/${folder}/*.h ${SOURCES_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    if(folder IN_LIST core)
      file(STRINGS ${source} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]QtWidgets[/>\"]")
      foreach(hit ${hits})
        string(STRIP "${hit}" hit)
        list(APPEND found "${source}: ${hit} (the core links Qt Core and Gui only)")
      endforeach()
    endif()
    file(STRINGS ${source} hits REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(hit ${hits})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_]+)/.*" "\\1" used "${hit}")
      if(NOT used STREQUAL folder AND DEFINED rank_${used}
         AND NOT rank_${used} LESS rank_${folder})
        string(STRIP "${hit}" hit)
        list(APPEND found "${source}: ${hit} (${folder}/ may not use ${used}/)")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "Layering of the sources broken:\n  ${lines}")
endif()
