// One blocking HTTP exchange with the services, run on the I/O pool. An interface so the client's
// mapping of answers can be driven without a network.
#pragma once

#include <string>

namespace bm {

struct HttpRequest {
    std::string method;  // GET, POST, PUT, DELETE
    std::string path;    // below the base address, with its query
    std::string body;    // JSON text; empty for none
    std::string bearerToken;
    int timeoutMs = 10'000;
};

struct HttpResponse {
    int status = 0;  // 0: no answer
    std::string body;
    std::string error;  // why there was no answer
    bool timedOut = false;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Thread-safe; never throws.
    virtual HttpResponse Send(const HttpRequest& request) = 0;
};

}  // namespace bm
