// cpp-httplib exchanges for the services client.
#include "engine/services/HttplibTransport.h"

#include <fmt/format.h>
#include <httplib.h>

#include <chrono>

namespace bm {
namespace {

// Carries out one blocking exchange per call on a client built for that call, and folds every
// handled outcome into an HttpResponse. The constructor splits the base address once into an
// origin for the client and a path prefix for the requests. Sending then sets the time limits,
// picks the verb and returns the answer's status and body. When no answer comes, or a standard
// exception is caught, status stays 0 and the error text says why.
void SetTimeout(httplib::Client& client, int ms, int connectMs) {
    // httplib takes whole seconds and leftover microseconds: 2500 ms becomes 2 s and 500000 us.
    const auto split = [](int v) { return std::pair<time_t, time_t>(v / 1000, static_cast<time_t>(v % 1000) * 1000); };
    const auto [cs, cus] = split(connectMs);
    const auto [rs, rus] = split(ms);
    client.set_connection_timeout(cs, cus);
    client.set_read_timeout(rs, rus);
    client.set_write_timeout(rs, rus);
}

}  // namespace

HttplibTransport::HttplibTransport(const std::string& baseUrl, int connectTimeoutMs, std::string caFile)
    : connectTimeoutMs_(connectTimeoutMs), caFile_(std::move(caFile)) {
    const size_t schemeEnd = baseUrl.find("://");
    // The search starts past "://" so the scheme's own slashes do not count as the path. A base
    // ending in "/api/" leaves the prefix "/api"; one without a scheme is taken whole as the
    // origin.
    const size_t pathStart = schemeEnd == std::string::npos ? std::string::npos : baseUrl.find('/', schemeEnd + 3);
    origin_ = pathStart == std::string::npos ? baseUrl : baseUrl.substr(0, pathStart);
    prefix_ = pathStart == std::string::npos ? std::string() : baseUrl.substr(pathStart);
    while (!prefix_.empty() && prefix_.back() == '/') prefix_.pop_back();
}

HttpResponse HttplibTransport::Send(const HttpRequest& request) {
    HttpResponse response;
    try {
        httplib::Client client(origin_);
        // Connecting may not take longer than the request's own limit: 5000 and 2000 give 2000.
        SetTimeout(client, request.timeoutMs, std::min(connectTimeoutMs_, request.timeoutMs));
        client.set_keep_alive(false);
        // Only has an effect on https; the session token must reach the services and no one else.
        client.enable_server_certificate_verification(true);
        if (!caFile_.empty()) client.set_ca_cert_path(caFile_);
        httplib::Headers headers;
        if (!request.bearerToken.empty()) headers.emplace("Authorization", "Bearer " + request.bearerToken);
        const std::string path = prefix_ + request.path;
        const auto started = std::chrono::steady_clock::now();
        // A method outside these four becomes an error result without anything being sent.
        httplib::Result result = request.method == "GET"    ? client.Get(path, headers)
                                 : request.method == "POST" ? client.Post(path, headers, request.body, "application/json")
                                 : request.method == "PUT"  ? client.Put(path, headers, request.body, "application/json")
                                 : request.method == "DELETE"
                                     ? client.Delete(path, headers, request.body, "application/json")
                                     : httplib::Result(nullptr, httplib::Error::Unknown);
        // True for any HTTP answer, 4xx and 5xx included; judging the status is left to the
        // caller.
        if (result) {
            response.status = result->status;
            response.body = std::move(result->body);
            return response;
        }
        // Used below with 50 ms of slack: with a 10000 ms limit, a read failing at 9960 ms counts
        // as a time-out and one failing at 3000 ms does not.
        const auto elapsedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        const httplib::Error error = result.error();
        // httplib reports a read that ran out of time as a failed read; the clock tells them apart.
        response.timedOut = error == httplib::Error::ConnectionTimeout ||
                            (error == httplib::Error::Read && elapsedMs + 50 >= request.timeoutMs);
        response.error = response.timedOut ? fmt::format("the services did not answer within {0} ms", request.timeoutMs)
                         : error == httplib::Error::SSLServerVerification
                             ? std::string("the services' certificate was not accepted")
                             : fmt::format("no answer from the services: {0}", httplib::to_string(error));
    } catch (const std::exception& e) {
        response.error = fmt::format("no answer from the services: {0}", e.what());
    }
    return response;
}

}  // namespace bm
