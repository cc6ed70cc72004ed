#pragma once
// One accepted connection of the local listener: HTTP/1.1 requests read in
// order, each within the request deadline, answered in order.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <string>

class ListenerRuntime;

// Serves the socket until the caller leaves, a limit is passed or the
// runtime closes it; over TLS when tls is given.
void StartListenerConnection(ListenerRuntime& runtime, boost::asio::ip::tcp::socket socket, std::string remoteIp,
                             boost::asio::ssl::context* tls);
