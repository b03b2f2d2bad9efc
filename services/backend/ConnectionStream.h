// One client connection as cpp-httplib reads and writes it: a non-blocking socket, optionally
// under TLS, where every read of a request counts against that request's deadline and byte budget
// so a client that trickles its headers or body cannot hold the connection open for ever.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>


namespace bm::services {

class ConnectionStream final : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    // Takes neither the socket nor the TLS session: the caller closes them.
    ConnectionStream(int fd, SSL* ssl, std::string remoteAddress, int remotePort, std::chrono::milliseconds writeTimeout);

    // Starts the next request: reads after `deadline` or past `maxBytes` fail.
    void BeginRequest(Clock::time_point deadline, size_t maxBytes);
    // Waits until the next request's first byte is there; false on timeout, close or error.
    bool WaitForRequest(Clock::time_point deadline);
    // True once a read of the current request ran past its deadline or byte budget: the request
    // was cut short and the connection must not be reused.
    bool CutShort() const { return cutShort_; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

private:
    enum class Fill { Data, Closed, Failed };
    // Reads what the socket has into the buffer, waiting until `deadline`.
    Fill FillBuffer(Clock::time_point deadline);

    int fd_;
    SSL* ssl_;
    std::string remoteAddress_;
    int remotePort_;
    std::chrono::milliseconds writeTimeout_;
    Clock::time_point deadline_;
    size_t budget_ = 0;
    bool cutShort_ = false;
    char buffer_[4096];
    size_t bufferStart_ = 0;
    size_t bufferEnd_ = 0;
};

// Waits for `events` (POLLIN, POLLOUT) on `fd` until `deadline`; false on timeout or a closed socket.
bool WaitForSocket(int fd, short events, ConnectionStream::Clock::time_point deadline);

}  // namespace bm::services
