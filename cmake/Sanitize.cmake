# Sanitizers for the project's own targets: -DORBO_SANITIZE=address,undefined (AddressSanitizer
# with the undefined-behaviour checks) or -DORBO_SANITIZE=thread (ThreadSanitizer). The flags
# go on every target built here; the system's Qt, PulseAudio and X libraries stay as they are.
#
# A sanitized build is for finding faults, not for speed: it compiles at -O1 with line tables
# only (-g1), which keeps the build short and still names file and line in every report. Any
# finding ends the process with a failure, so a test that meets one fails.
#
# ORBO_SANITIZER_ENV holds the runtime options every test of the build runs with; the
# suppressions (each with the reason it is provably not ours) are in tests/sanitizers/.
set(ORBO_SANITIZE "" CACHE STRING "Sanitizers for our targets: address,undefined or thread; empty: none")
set(ORBO_SANITIZER_ENV "")

if(ORBO_SANITIZE)
  if(ORBO_SANITIZE MATCHES "thread" AND ORBO_SANITIZE MATCHES "address")
    message(FATAL_ERROR "ORBO_SANITIZE: thread and address cannot be combined")
  endif()
  add_compile_options(-fsanitize=${ORBO_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -O1 -g1)
  add_link_options(-fsanitize=${ORBO_SANITIZE})
  set(supp ${CMAKE_SOURCE_DIR}/tests/sanitizers)
  set(ORBO_SANITIZER_ENV
      "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=0"
      "LSAN_OPTIONS=suppressions=${supp}/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
      "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=${supp}/tsan.supp")
  message(STATUS "Sanitizers: ${ORBO_SANITIZE}")
endif()
