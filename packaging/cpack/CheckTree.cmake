# Run by CPack after installing into its staging folder, before the package is made: every
# file under /etc is marked a conffile (so dpkg keeps the administrator's changes, to the
# PAM service for instance), and files a Debian system would never read are refused.
set(root "${CPACK_TEMPORARY_DIRECTORY}")
foreach(wrong usr/etc usr/local)
  if(EXISTS "${root}/${wrong}")
    file(GLOB_RECURSE misplaced RELATIVE "${root}" "${root}/${wrong}/*")
    message(FATAL_ERROR "the package would install /${wrong} (${misplaced}): install configuration "
      "files with an absolute destination such as /etc/pam.d, everything else relative to the prefix")
  endif()
endforeach()

file(GLOB_RECURSE etcFiles LIST_DIRECTORIES false RELATIVE "${root}" "${root}/etc/*")
if(etcFiles)
  list(SORT etcFiles)
  set(conffiles "")
  foreach(file IN LISTS etcFiles)
    string(APPEND conffiles "/${file}\n")
  endforeach()
  # Beside the staging folder, not in it, so it is no file of the package.
  file(WRITE "${CPACK_TOPLEVEL_DIRECTORY}/conffiles" "${conffiles}")
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CPACK_TOPLEVEL_DIRECTORY}/conffiles")
endif()
