# Run by CPack before it packs the staged files: manual pages go into the package compressed
# with gzip -9n, as Debian wants them, whatever the install rules put there.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/*")
foreach(page ${pages})
  if(page MATCHES "/man[0-9][^/]*/[^/]+\\.[0-9][a-z]*$")
    execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "could not compress ${page}")
    endif()
  endif()
endforeach()
