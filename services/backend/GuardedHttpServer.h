// The services' HTTP server: cpp-httplib's request parsing and routing, with the connections
// handled here so that slow or many clients cannot starve the service. Each connection gets its
// own thread (up to maxConnections, at most maxPerAddress per remote address, refused at accept),
// each request must arrive whole within requestRead, and requests run their handlers in a fixed
// number of slots that only complete requests take. Serves TLS when given a certificate and key.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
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
    std::chrono::milliseconds write{10'000};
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

    // After stop(): closes every open connection and waits for their threads.
    void CloseConnections();

    // Holds one handler slot for as long as it lives; route handlers take one before they work.
    class HandlerSlot {
    public:
        explicit HandlerSlot(GuardedHttpServer& server);
        ~HandlerSlot();
        HandlerSlot(const HandlerSlot&) = delete;
        HandlerSlot& operator=(const HandlerSlot&) = delete;

    private:
        GuardedHttpServer& server_;
    };

    // Parses, routes and answers one request given as bytes, without a socket (tests, fuzzing).
    // Returns the response bytes.
    std::string ServeBytes(std::string_view request, const std::string& remoteAddress);

    // Open connections now (tests).
    int OpenConnections() const;

private:
    struct Accepted {
        int fd;
        std::string address;
        int port;
    };
    struct TlsContext;

    // Runs on the accepting thread: admits the connection to a worker or closes it.
    bool process_and_close_socket(socket_t sock) override;
    void WorkerLoop();
    void Serve(const Accepted& connection);
    void Release(const Accepted& connection);

    ConnectionLimits limits_;
    std::unique_ptr<TlsContext> tls_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Accepted> pending_;
    std::vector<std::thread> workers_;
    std::set<int> open_;
    std::map<std::string, int> perAddress_;
    int active_ = 0;
    int idle_ = 0;
    bool closing_ = false;

    std::mutex slotMutex_;
    std::condition_variable slotFree_;
    int slotsInUse_ = 0;
};

}  // namespace bm::services
