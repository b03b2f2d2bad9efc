// The HTTP transport over cpp-httplib: one connection per exchange, connect and read time-outs.
#pragma once

#include "engine/services/HttpTransport.h"

#include <string>

namespace bm {

class HttplibTransport final : public HttpTransport {
public:
    // `baseUrl` as ServicesConfig checks it; a path prefix is put in front of every request path.
    HttplibTransport(const std::string& baseUrl, int connectTimeoutMs);

    HttpResponse Send(const HttpRequest& request) override;

private:
    std::string origin_;  // scheme://host[:port]
    std::string prefix_;  // "" or "/something"
    int connectTimeoutMs_;
};

}  // namespace bm
