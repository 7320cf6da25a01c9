# Helpers shared by the project's folders.

# Precompiled headers. These outside headers (Qt, QCoro, nlohmann-json) are
# most of what a source of this project costs to compile, but the compiler
# still instantiates their templates again in every source that loads a
# header set, so a set pays only where many sources share it: the window's
# library and the tests. The other libraries compile in one or two groups
# and go without. Only outside headers belong here, so that a change to the
# project's own headers never rebuilds a header set.
set(TARVEX_PCH_CORE
  <optional> <memory> <functional> <chrono> <vector> <string> <algorithm>
  <QString> <QStringList> <QObject> <QPointer> <QTimer> <QFuture> <QPromise>
  <QDateTime> <QUrl> <QList> <QHash> <QLoggingCategory>
  <QCoroTask> <QCoroFuture> <QCoroTimer> <nlohmann/json.hpp>)
set(TARVEX_PCH_NETWORK <QNetworkAccessManager> <QNetworkReply> <QNetworkRequest> <QCoroNetwork>)
set(TARVEX_PCH_QUICK <QtQml/qqmlregistration.h> <QQmlEngine> <QAbstractListModel> <QGuiApplication> <QQuickItem>)

# The meta-object code of a class is included at the end of its source
# (#include "moc_<name>.cpp"), so that it compiles in the same group as the
# source and parses nothing again; what the moc collection of a target still
# holds is small, and compiles without a header set.
function(tarvex_light_moc_collection target)
  get_target_property(dir ${target} BINARY_DIR)
  set_source_files_properties(${dir}/${target}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# tarvex_add_library(<name> SOURCES ... [DEPS ...])
# One static library per src/ folder; every folder links the core defaults.
function(tarvex_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# Test code is compiled without optimisation: the code under test is the
# libraries', built as shipped, and a test source costs half the time this way.
# The test header set is built the same way, or it would not be used.
function(tarvex_test_compile_options target)
  if(TARVEX_GCC_OR_CLANG AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# tarvex_add_test(<name> SOURCES ... [LIBS ...] [FIXED_PORT] [TIMEOUT s])
# A QtTest executable registered with ctest. Tests run offscreen with the
# Material style; each gets its own HOME so nothing touches the user's files.
# FIXED_PORT: the test starts the stand-in engine on the account servers'
# fixed SOCKS5 port, so it never runs beside another such test: not in this
# ctest run (a resource lock) and not in another checkout's on this machine
# (a file lock held for the test's whole run).
function(tarvex_add_test name)
  cmake_parse_arguments(ARG "FIXED_PORT" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  qt_add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE tarvex_test_base tarvex_test_fakes ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    QT_TESTCASE_BUILDDIR ${CMAKE_BINARY_DIR}/tests)
  target_precompile_headers(${name} REUSE_FROM tarvex_test_pch)
  tarvex_test_compile_options(${name})
  # Every test includes its own moc output, so the moc collection of a test
  # program is an empty file; with the test header set it would still cost
  # seconds of template work each.
  tarvex_light_moc_collection(${name})
  # The lock is the build machine's (flock, where it has one); a cross
  # build's test runs under the emulator inside it, and Wine's sockets are
  # the machine's, so the port is shared with the Linux tests.
  find_program(TARVEX_FLOCK flock)
  if(ARG_FIXED_PORT AND TARVEX_FLOCK)
    add_test(NAME ${name} COMMAND ${TARVEX_FLOCK} /tmp/tarvex-engine-fixed-port.lock
      ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(home ${CMAKE_BINARY_DIR}/tests/home/${name})
  set(env "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_STYLE=Material;HOME=${home};TARVEX_STANDIN_ENGINE_DIR=${CMAKE_BINARY_DIR}/bin;TARVEX_STANDIN_ENGINE_ANY_PORT=1;no_proxy=*")
  if(NOT WIN32)
    # Each test's own data folders. (Wine sets a Windows program's
    # LOCALAPPDATA and APPDATA from its prefix, whatever the environment says.)
    string(APPEND env ";XDG_CONFIG_HOME=${home}/.config;XDG_DATA_HOME=${home}/.local/share")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}")
  if(ARG_FIXED_PORT)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK engine_fixed_listen_port)
  endif()
endfunction()
