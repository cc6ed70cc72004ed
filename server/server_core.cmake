# The main program's non-GUI modules: the core-library client, the local
# listener and its request handler, the settings file and utilities, the
# crypto-library binding with the cloud-certificate row, and the file
# information of the about box.
find_package(OpenSSL 3 REQUIRED)
# Debian ships a compiled cpp-httplib; its pkg-config flags select the class
# layout (OpenSSL, zlib and brotli support) the library was built with.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)

add_library(qn_server_core STATIC
  Cermoduleintf.cpp
  Cloudkeyupgrade.cpp
  Comfileattr.cpp
  Qncom.cpp
  Qncoreintf.cpp
  Qnencrypted_file.cpp
  Qnhttp_text.cpp
  Qnhttpcheck.cpp
  Qnhttpreq.cpp
  Qnlistener.cpp
  Qnlistener_settings.cpp
  Qnrequesthandler.cpp
  Qnserver_globals.cpp
  Qnsettings.cpp
  Qnstatus_reply.cpp
  Qnutil_main.cpp
  Usbkeyhelper.cpp)
target_include_directories(qn_server_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qn_server_core
  PUBLIC qn_intf_main qn_ebank_main qn_platform
  PRIVATE qn_kavro_algos qn_legacy_machine_information
          PkgConfig::HTTPLIB PkgConfig::CURL OpenSSL::SSL Threads::Threads)
set_source_files_properties(Comfileattr.cpp PROPERTIES COMPILE_DEFINITIONS
  "QN_PROGRAM_VERSION_TEXT=\"${QN_VERSION_TEXT}\"")
