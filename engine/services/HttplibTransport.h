// The HTTP transport over cpp-httplib: one connection per exchange, connect and read time-outs;
// https:// addresses have their certificate and host name checked.
#pragma once

#include "engine/services/HttpTransport.h"

#include <string>

namespace bm {

class HttplibTransport final : public HttpTransport {
public:
    // `baseUrl` as ServicesConfig checks it; a path prefix is put in front of every request path.
    // `caFile`: PEM certificate authorities for https (empty: the system's).
    HttplibTransport(const std::string& baseUrl, int connectTimeoutMs, std::string caFile = {});

    HttpResponse Send(const HttpRequest& request) override;

private:
    std::string origin_;  // scheme://host[:port]
    std::string prefix_;  // "" or "/something"
    int connectTimeoutMs_;
    std::string caFile_;
};

}  // namespace bm
