# Run by CPack on the staged files before it packs them (CPACK_PRE_BUILD_SCRIPTS).
# CPack strips the programs of their symbols but leaves the .comment and .note
# sections, which a Debian package does not carry: stripped here as dh_strip does.
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}/usr/bin/*")
if(NOT programs)
  message(FATAL_ERROR "strip_package: no programs staged under ${CPACK_TEMPORARY_DIRECTORY}/usr/bin")
endif()
foreach(program IN LISTS programs)
  execute_process(
    COMMAND ${CPACK_KEMDRA_STRIP} --remove-section=.comment --remove-section=.note --strip-unneeded
            ${program}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip_package: could not strip ${program}")
  endif()
endforeach()
