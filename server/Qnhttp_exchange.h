#pragma once
// One request of the local listener as its handler sees it, and the answer.

#include <string>

struct HttpExchange {
    std::string remoteIp;
    std::string method;
    std::string unparsedParams;  // the query text of the target, "" without one
    std::string body;            // the bytes as they arrived
};

struct HttpAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
};
