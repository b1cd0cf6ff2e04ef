# The Windows build leaves out the tests that are written for POSIX alone and do not compile with
# mingw-w64: the ones that start, race and kill writer processes or run them as other users
# (fork, poll, waitpid, signals, chown, symlinks), and those that need mounts, resource limits,
# posix_spawn or errno values that Windows has not. All the others run under Wine. A test file
# that gains such calls breaks the Windows build: then it belongs here, or gets a Windows branch.
set(_gmscribe_posix_only_tests
  app/backupstore_test.cpp        # sys/resource.h
  app/env_test.cpp                # ESTALE
  app/pieces_test.cpp             # sys/mount.h
  check/npcscripts_posix_test.cpp # symlinks, FIFOs, other users, names in GBK bytes
  forms/frmcode/commands_test.cpp # spawn.h
  race/hostile_tables_test.cpp    # poll.h
  race/kill_test.cpp              # kills writers; chown, st_mtim
  race/memory_test.cpp            # sys/resource.h
  race/owners_test.cpp            # other users: uid_t, chown, geteuid
  race/race_test.cpp              # symlink, readlink, mkdir with a mode
  support/child.cpp               # fork, poll, waitpid: only the tests above use it
)
set(_gmscribe_posix_only_targets
  tst_faults    # sys/mount.h
)

set(_gmscribe_posix_only_regex "")
foreach(_file IN LISTS _gmscribe_posix_only_tests)
  string(REPLACE "." "\\." _file "${_file}")
  string(APPEND _gmscribe_posix_only_regex "|/tests/${_file}$")
endforeach()
string(SUBSTRING "${_gmscribe_posix_only_regex}" 1 -1 _gmscribe_posix_only_regex)

foreach(_target core_tests gmscribe_testsupport)
  get_target_property(_sources ${_target} SOURCES)
  list(FILTER _sources EXCLUDE REGEX "${_gmscribe_posix_only_regex}")
  set_property(TARGET ${_target} PROPERTY SOURCES ${_sources})
endforeach()
foreach(_target IN LISTS _gmscribe_posix_only_targets)
  set_property(TARGET ${_target} PROPERTY EXCLUDE_FROM_ALL TRUE)
endforeach()
list(JOIN _gmscribe_posix_only_tests " " _list)
message(STATUS "Windows build: left out the POSIX-only tests ${_list} ${_gmscribe_posix_only_targets}")

# Left out above, and so not built: their ctest entries stay in the list as disabled, not failed.
# So is the slow half of core_tests: every slow suite is in a file left out above (kills, races,
# memory caps, the held folder); it comes back with the held folder's Windows form.
set_tests_properties(${_gmscribe_posix_only_targets} core_tests_slow PROPERTIES DISABLED TRUE)

# A binary whose every function tests/windows-skip.txt leaves out ends with 77 (scripts/wine-test):
# shown as skipped, not as passed.
get_property(_gmscribe_tests DIRECTORY PROPERTY TESTS)
set_tests_properties(${_gmscribe_tests} PROPERTIES SKIP_RETURN_CODE 77)

# Qt finds its plugins and translations through qt.conf beside the program. The test binaries'
# Qt is the win64 prefix's, which has no translations: Debian's own (the same .qm files serve
# every platform) are named for them, so that the Chinese of Qt's own texts is tested too.
file(WRITE ${CMAKE_BINARY_DIR}/tests/qt.conf
  "[Paths]\nPrefix = Z:${GMSCRIBE_WIN64_PREFIX}\nTranslations = Z:/usr/share/qt6/translations\n")

# The soak's monkey under Wine: an action takes several times as long as on Linux, and more as
# the run goes on (2,000 actions in 20 s, 20,000 past the 300 s limit). A fifth of the Linux
# run's actions, with a new seed each run as there.
set_tests_properties(tst_soak PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GMSCRIBE_SOAK_ACTIONS=4000")
