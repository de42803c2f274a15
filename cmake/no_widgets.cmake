# Fails the build when a source of kemdra_core reaches for Qt Widgets. The core
# does not link Widgets, so <QMessageBox> is not found; but <QtWidgets/...>
# resolves through Qt's common include folder, and this check closes that door.
# Run as: cmake -DSOURCES_DIR=<src> -P no_widgets.cmake
file(GLOB_RECURSE sources
  ${SOURCES_DIR}/records/*.h ${SOURCES_DIR}/records/*.cpp
  ${SOURCES_DIR}/positions/*.h ${SOURCES_DIR}/positions/*.cpp
  ${SOURCES_DIR}/pictures/*.h ${SOURCES_DIR}/pictures/*.cpp
  ${SOURCES_DIR}/archive/*.h ${SOURCES_DIR}/archive/*.cpp
  ${SOURCES_DIR}/workflow/*.h ${SOURCES_DIR}/workflow/*.cpp)
set(found "")
foreach(source ${sources})
  file(STRINGS ${source} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]QtWidgets[/>\"]")
  foreach(hit ${hits})
    string(STRIP "${hit}" hit)
    list(APPEND found "${source}: ${hit}")
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "The processing core must not use Qt Widgets (it links Qt Core and Gui only):\n  ${lines}")
endif()
