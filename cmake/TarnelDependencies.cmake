# Every dependency comes from a Debian package (scripts/install-deps).
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(SQLiteCpp REQUIRED)
find_package(RapidJSON REQUIRED)
find_package(CLI11 REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(pugixml REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(MOSQUITTO REQUIRED IMPORTED_TARGET libmosquitto)
# libcrypto's SHA-256 and HMAC for the audit chain (also what libcurl's TLS stands on).
find_package(OpenSSL REQUIRED)

if(TARNEL_GUI)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets SerialPort Network Test)
else()
  # The link's port enumeration uses QSerialPortInfo even without the GUI.
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core SerialPort)
endif()
if(TARGET Qt6::Test)
  # Qt Test's own build and source folders (for QFINDTESTDATA, which no test uses)
  # as compile definitions would keep the compiler cache from serving another clone.
  set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
endif()

if(TARNEL_TESTS)
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)
endif()
if(TARNEL_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Precompiled standard headers for each library: they shorten a clean build of the
# instrumented trees (scripts/test turns them on for the sanitizer builds). Off by
# default, and never in the build whose compile database clang-tidy reads: clang
# cannot read GCC's precompiled headers.
option(TARNEL_PCH "Precompiled headers for the libraries" OFF)
set(TARNEL_LIBRARY_PCH <algorithm> <atomic> <chrono> <filesystem> <functional> <map> <memory> <mutex> <optional>
  <string> <string_view> <thread> <unordered_map> <vector>)

# Adds a library for one subsystem folder: tarnel_<name>, sources relative to the folder.
function(tarnel_add_library name)
  add_library(tarnel_${name} STATIC ${ARGN})
  add_library(tarnel::${name} ALIAS tarnel_${name})
  target_include_directories(tarnel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tarnel_${name} PRIVATE tarnel_warnings)
  if(TARNEL_PCH)
    target_precompile_headers(tarnel_${name} PRIVATE ${TARNEL_LIBRARY_PCH})
  endif()
endfunction()

# tarnel_precompile(<target> <header>...): more precompiled headers for a library
# that includes them everywhere (Qt's), when TARNEL_PCH is on.
function(tarnel_precompile target)
  if(TARNEL_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
