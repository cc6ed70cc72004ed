# The main program's non-GUI modules: the core-library client, the local
# listener and its request handler, the settings file and utilities, the
# crypto-library binding with the cloud-certificate row, and the file
# information of the about box.
find_package(OpenSSL 3 REQUIRED)
# The listener: Boost.Beast over Asio (headers only), TLS through OpenSSL.
find_package(Boost 1.74 REQUIRED)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)

add_library(qn_server_core STATIC
  Cermoduleintf.cpp
  Cloudcertpair.cpp
  Cloudkeyupgrade.cpp
  Comfileattr.cpp
  Qncom.cpp
  Qncoreclient.cpp
  Qncoreintf.cpp
  Qnencrypted_file.cpp
  Qnhttp_text.cpp
  Qnhttpcheck.cpp
  Qnhttpreq.cpp
  Qnlistener.cpp
  Qnlistener_connection.cpp
  Qnlistener_framing.cpp
  Qnlistener_runtime.cpp
  Qnlistener_settings.cpp
  Qnrequest_threads.cpp
  Qnrequesthandler.cpp
  Qnserver_globals.cpp
  Qnsettings.cpp
  Qnstatus_reply.cpp
  Qnutil_main.cpp
  Qnxml_attribute_count.cpp
  Usbkeyhelper.cpp)
target_include_directories(qn_server_core PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(qn_server_core
  PUBLIC qn_intf_main qn_ebank_main qn_platform
  PRIVATE qn_kavro_algos qn_legacy_machine_information
          Boost::boost PkgConfig::CURL OpenSSL::SSL Threads::Threads)
