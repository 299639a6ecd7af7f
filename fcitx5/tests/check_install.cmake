# Installs the addon under a staging directory, checks that every file lands
# where Fcitx5 looks for it, that --prefix keeps every file inside it, then
# loads the installed addon in a real instance and types through it.
file(REMOVE_RECURSE "${STAGE}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
          ${CMAKE_COMMAND} --install ${BUILD_DIR} --component fcitx5
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()

set(expected
  "${ADDON_DIR}/libquorvel.so"
  "${PKGDATA_DIR}/addon/quorvel.conf"
  "${PKGDATA_DIR}/inputmethod/quorvel.conf"
  "${ICON_DIR}/scalable/apps/quorvel.svg")
foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
  list(APPEND expected "${ICON_DIR}/${size}x${size}/apps/quorvel.png")
endforeach()
foreach(f IN LISTS expected)
  if(NOT EXISTS "${STAGE}${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

file(READ "${STAGE}${PKGDATA_DIR}/addon/quorvel.conf" addon)
foreach(line IN ITEMS "Category=InputMethod" "Type=SharedLibrary" "Library=libquorvel")
  string(FIND "${addon}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "addon description lacks ${line}:\n${addon}")
  endif()
endforeach()

# With --prefix instead, every file stays inside the prefix, in the same
# layout relative to it.
set(prefix "${STAGE}/prefix")
execute_process(
  COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --component fcitx5 --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install --prefix failed:\n${out}")
endif()
file(STRINGS "${BUILD_DIR}/install_manifest_fcitx5.txt" installed)
foreach(f IN LISTS installed)
  string(FIND "${f}" "${prefix}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "installed outside the prefix ${prefix}: ${f}")
  endif()
endforeach()
foreach(f IN LISTS expected)
  string(REPLACE "${INSTALL_PREFIX}/" "${prefix}/" f "${f}")
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "not installed under the prefix: ${f}")
  endif()
endforeach()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env
          QUORVEL_TEST_ADDON_DIR=${STAGE}${ADDON_DIR}
          QUORVEL_TEST_DATA_DIR=${STAGE}${PKGDATA_DIR}
          ${TEST_PROGRAM} --gtest_filter=AddonTest.*
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed addon does not work:\n${out}")
endif()
