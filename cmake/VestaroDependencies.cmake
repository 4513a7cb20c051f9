# The libraries the build uses, as targets:
#   Vestaro::Gcrypt  MD5 and Blowfish (libgcrypt, on both targets)
#   Vestaro::Libzip  zip archive reading, inside the zip library only
#   GTest::gtest, GTest::gtest_main
# Linux takes Debian's development packages through pkg-config; the Windows
# build links Debian's MinGW static archives and builds GoogleTest and
# libzip from the sources Debian ships.
if(WIN32)
  find_library(VESTARO_GCRYPT_LIBRARY NAMES libgcrypt.a REQUIRED)
  find_library(VESTARO_GPG_ERROR_LIBRARY NAMES libgpg-error.a REQUIRED)
  find_path(VESTARO_GCRYPT_INCLUDE gcrypt.h REQUIRED)
  add_library(Vestaro::Gcrypt INTERFACE IMPORTED)
  set_target_properties(Vestaro::Gcrypt PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${VESTARO_GCRYPT_INCLUDE}
    INTERFACE_LINK_LIBRARIES "${VESTARO_GCRYPT_LIBRARY};${VESTARO_GPG_ERROR_LIBRARY};ws2_32")

  set(VESTARO_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
      "GoogleTest sources, cross-built for Windows")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VESTARO_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

  # libzip, built beforehand from Debian's source package by
  # scripts/build-windows into this prefix.
  set(VESTARO_LIBZIP_PREFIX ${CMAKE_BINARY_DIR}/libzip-install CACHE PATH
      "Where the MinGW build of libzip is installed")
  find_library(VESTARO_LIBZIP_LIBRARY NAMES libzip.a PATHS ${VESTARO_LIBZIP_PREFIX}/lib
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(VESTARO_LIBZIP_LIBRARY)
    add_library(Vestaro::Libzip INTERFACE IMPORTED)
    set_target_properties(Vestaro::Libzip PROPERTIES
      INTERFACE_INCLUDE_DIRECTORIES ${VESTARO_LIBZIP_PREFIX}/include
      INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC
      INTERFACE_LINK_LIBRARIES "${VESTARO_LIBZIP_LIBRARY};ZLIB::ZLIB;${VESTARO_GCRYPT_LIBRARY};${VESTARO_GPG_ERROR_LIBRARY};bcrypt")
  endif()
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GCRYPT REQUIRED IMPORTED_TARGET GLOBAL libgcrypt)
  add_library(Vestaro::Gcrypt ALIAS PkgConfig::GCRYPT)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
  add_library(Vestaro::Libzip ALIAS PkgConfig::LIBZIP)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Gui Core)
  find_package(GTest REQUIRED)
endif()
