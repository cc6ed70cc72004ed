/*
 * Runs an httplib server on a thread of its own and answers GET requests from one script that a
 * test can replace while it serves. A request first passes the pre-routing handler, which records
 * it, and then the GET route, which replies from a copy of the script. The script and the record
 * are shared between the server's threads and the test, so mutex_ guards both.
 */
#include "tests/server/check_server.h"

#include <httplib.h>

#include "banksim/testing/banksim_process.h"

namespace servertest {

std::string BankIdentityFile(const std::string& file) {
    return banksim::harness::DefaultIdentityFolder() + "/" + file;
}

CheckServer::CheckServer(bool https) {
    if (https) {
        server_ = std::make_unique<httplib::SSLServer>(BankIdentityFile("tls.crt").c_str(),
                                                       BankIdentityFile("tls.key").c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // Every request is recorded, also one of a method without a route.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(mutex_);
        seen_.push_back({request.method, request.target, request.get_header_value("Proxy-Authorization")});
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->Get(".*", [this](const httplib::Request&, httplib::Response& response) {
        Script script;
        {
            std::lock_guard lock(mutex_);
            script = script_;
        }
        response.status = script.status;
        if (script.declared == 0) {
            response.set_content(script.body, "text/plain");
            return;
        }
        // With 100 declared and "abc" as body, the client is promised 100 bytes and gets 3;
        // returning false then ends the connection.
        response.set_content_provider(script.declared, "text/plain",
                                      [body = script.body](std::size_t, std::size_t, httplib::DataSink& sink) {
                                          sink.write(body.data(), body.size());
                                          return false;
                                      });
    });
}

CheckServer::~CheckServer() {
    // The thread returns from listening only after the stop, so the join comes second. Without a
    // successful Start there is no thread to join.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

bool CheckServer::Start() {
    if (!server_->is_valid()) return false;
    // Binding happens before the thread starts, so Port() is valid once Start returns true.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the serving loop began would not end it.
    while (!server_->is_running()) std::this_thread::yield();
    return true;
}

void CheckServer::Answer(int status, const std::string& body) {
    std::lock_guard lock(mutex_);
    script_ = Script{status, body, 0};
}

void CheckServer::BreakOff(std::size_t declared, const std::string& body) {
    std::lock_guard lock(mutex_);
    script_ = Script{200, body, declared};
}

std::vector<CheckServer::Seen> CheckServer::Requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

}  // namespace servertest
