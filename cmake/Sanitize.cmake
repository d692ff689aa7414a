# Sanitizers for the project's own targets: -DORBO_SANITIZE=address,undefined (AddressSanitizer
# with the undefined-behaviour checks) or -DORBO_SANITIZE=thread (ThreadSanitizer). The flags
# go on every target built here; the system's Qt, PulseAudio and X libraries stay as they are.
#
# A sanitized build is for finding faults, not for speed: it compiles at -O1 with line tables
# only (-g1), which keeps the build short and still names file and line in every report. Any
# finding ends the process with a failure, so a test that meets one fails. The runtime options
# and the suppressions (each with its reason) are in tests/sanitizers/.
set(ORBO_SANITIZE "" CACHE STRING "Sanitizers for our targets: address,undefined or thread; empty: none")

if(ORBO_SANITIZE)
  if(ORBO_SANITIZE MATCHES "thread" AND ORBO_SANITIZE MATCHES "address")
    message(FATAL_ERROR "ORBO_SANITIZE: thread and address cannot be combined")
  endif()
  add_compile_options(-fsanitize=${ORBO_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=${ORBO_SANITIZE})
  message(STATUS "Sanitizers: ${ORBO_SANITIZE}")
endif()
