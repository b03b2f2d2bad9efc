// The services' HTTP server: cpp-httplib's request parsing and routing behind event-driven
// connection handling, so that slow, idle or many clients cannot starve the service. A few I/O
// threads watch every connection (up to maxConnections, at most maxPerAddress per remote address,
// refused at accept) and collect each request whole, within requestRead and maxRequestBytes; only
// complete requests go to the fixed pool of handler threads. Serves TLS when given a certificate
// and key.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bm::services {

struct ConnectionLimits {
    int maxConnections = 512;
    int maxPerAddress = 16;
    std::chrono::milliseconds requestRead{10'000};  // TLS handshake, request line, headers and body
    std::chrono::milliseconds keepAlive{5'000};     // idle time between requests on one connection
    std::chrono::milliseconds write{10'000};        // to send one answer
    size_t maxRequestBytes = 128 * 1024;  // head and body of one request
    int handlerSlots = 16;                // handlers running at once
    int maxRequestsPerConnection = 1000;
};

struct TlsFiles {
    std::string certificateFile;  // PEM, the chain from the server's certificate up
    std::string privateKeyFile;   // PEM
};

class GuardedHttpServer final : public httplib::Server {
public:
    // Throws std::runtime_error when the certificate or key cannot be loaded.
    explicit GuardedHttpServer(ConnectionLimits limits, const TlsFiles& tls = {});
    ~GuardedHttpServer() override;

    bool IsTls() const { return tls_ != nullptr; }

    // After stop(): closes every open connection and waits for the I/O and handler threads.
    void CloseConnections();

    // Parses, routes and answers one request given as bytes, without a socket (tests, fuzzing).
    // Returns the response bytes.
    std::string ServeBytes(std::string_view request, const std::string& remoteAddress);

    // Open connections now (tests).
    int OpenConnections() const;

private:
    struct TlsContext;
    struct Connection;
    class IoLoop;
    struct Job {
        IoLoop* loop = nullptr;
        uint64_t connection = 0;
        std::string request;
        std::string address;
        int port = 0;
        bool last = false;  // answer with Connection: close
    };

    // Runs on the accepting thread: hands the connection to an I/O thread or closes it.
    bool process_and_close_socket(socket_t sock) override;
    void StartThreads();
    void HandlerLoop();
    void Submit(Job job);
    void Release(const std::string& address);
    bool Closing() const;

    ConnectionLimits limits_;
    std::unique_ptr<TlsContext> tls_;

    mutable std::mutex mutex_;
    std::map<std::string, int> perAddress_;
    int active_ = 0;
    bool closing_ = false;
    bool started_ = false;
    size_t nextLoop_ = 0;
    std::vector<std::unique_ptr<IoLoop>> loops_;
    std::vector<std::thread> ioThreads_;

    std::mutex jobMutex_;
    std::condition_variable jobQueued_;
    std::deque<Job> jobs_;
    bool stopHandlers_ = false;
    std::vector<std::thread> handlers_;
};

}  // namespace bm::services
