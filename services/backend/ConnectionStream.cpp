// Deadline-bounded reads and writes over plain or TLS sockets.
#include "services/backend/ConnectionStream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace bm::services {
namespace {

using Clock = ConnectionStream::Clock;

// Never negative: poll takes a negative timeout as "wait for ever". A deadline already past gives
// 0, so poll just looks at the socket once and returns.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// For any other address family `port` is left as it was and `ip` becomes empty, so callers set
// `port` beforehand.
void AddressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

bool WaitForSocket(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, RemainingMs(deadline));
        // A hang-up or socket error counts as ready: the read or send that follows then reports
        // the close or the error itself.
        if (ready > 0) return (p.revents & events) != 0 || (p.revents & (POLLHUP | POLLERR)) != 0;
        if (ready == 0) return false;
        // A signal cut the wait short. The next round works out the time left from the absolute
        // deadline, so repeated signals do not lengthen the wait.
        if (errno != EINTR) return false;
    }
}

ConnectionStream::ConnectionStream(int fd, SSL* ssl, std::string remoteAddress, int remotePort,
                                   std::chrono::milliseconds writeTimeout)
    : fd_(fd), ssl_(ssl), remoteAddress_(std::move(remoteAddress)), remotePort_(remotePort), writeTimeout_(writeTimeout) {}

// Needed before the first read, since the budget starts at 0 and read() would fail at once. Bytes
// already buffered stay, as they may belong to a pipelined request, and cutShort_ is not reset.
void ConnectionStream::BeginRequest(Clock::time_point deadline, size_t maxBytes) {
    deadline_ = deadline;
    budget_ = maxBytes;
}

// Overwrites the buffer from its start, so it may be called only once everything in it was
// consumed; both callers check that first.
ConnectionStream::Fill ConnectionStream::FillBuffer(Clock::time_point deadline) {
    bufferStart_ = bufferEnd_ = 0;
    for (;;) {
        if (ssl_) {
            // SSL_get_error also looks at this thread's error queue, where a stale entry from
            // another connection would turn a plain "try again" into a failure.
            ERR_clear_error();
            const int n = SSL_read(ssl_, buffer_, static_cast<int>(sizeof buffer_));
            if (n > 0) {
                bufferEnd_ = static_cast<size_t>(n);
                return Fill::Data;
            }
            const int error = SSL_get_error(ssl_, n);
            if (error == SSL_ERROR_ZERO_RETURN) return Fill::Closed;
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return Fill::Failed;
            // TLS may have to send before it can go on reading, so the wait follows what OpenSSL
            // asks for and not the direction of the call.
            if (!WaitForSocket(fd_, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline)) return Fill::Failed;
        } else {
            const ssize_t n = ::recv(fd_, buffer_, sizeof buffer_, 0);
            if (n > 0) {
                bufferEnd_ = static_cast<size_t>(n);
                return Fill::Data;
            }
            if (n == 0) return Fill::Closed;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return Fill::Failed;
            if (!WaitForSocket(fd_, POLLIN, deadline)) return Fill::Failed;
        }
    }
}

bool ConnectionStream::WaitForRequest(Clock::time_point deadline) {
    if (bufferStart_ < bufferEnd_) return true;  // a pipelined request is already here
    // Bytes OpenSSL has already decrypted no longer show up in poll, so they are asked for
    // separately.
    if (ssl_ && SSL_pending(ssl_) > 0) return true;
    if (!WaitForSocket(fd_, POLLIN, deadline)) return false;
    // A readable socket may also mean the peer closed, so only received bytes count as a request.
    // They stay buffered and are charged to the budget when read() hands them out.
    return FillBuffer(deadline) == Fill::Data;
}

bool ConnectionStream::is_readable() const {
    if (bufferStart_ < bufferEnd_ || (ssl_ && SSL_pending(ssl_) > 0)) return true;
    return Clock::now() < deadline_ && WaitForSocket(fd_, POLLIN, deadline_);
}

bool ConnectionStream::is_writable() const { return WaitForSocket(fd_, POLLOUT, Clock::now() + writeTimeout_); }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
    // Checked on each call against one fixed deadline, so a client sending a byte at a time gains
    // no time by it.
    if (budget_ == 0 || Clock::now() >= deadline_) {
        cutShort_ = true;
        return -1;
    }
    if (bufferStart_ == bufferEnd_) {
        switch (FillBuffer(deadline_)) {
            case Fill::Data: break;
            // An orderly close is the end of the stream and does not mark the request as cut
            // short.
            case Fill::Closed: return 0;
            case Fill::Failed: cutShort_ = true; return -1;
        }
    }
    // With 100 bytes asked for, 4096 buffered and 30 left in the budget, 30 are returned; the next
    // call finds a budget of 0 and fails.
    const size_t n = std::min({size, bufferEnd_ - bufferStart_, budget_});
    std::memcpy(ptr, buffer_ + bufferStart_, n);
    bufferStart_ += n;
    budget_ -= n;
    return static_cast<ssize_t>(n);
}

// May send less than `size`; the caller goes on with the rest, and each call gets a fresh
// writeTimeout_.
ssize_t ConnectionStream::write(const char* ptr, size_t size) {
    const Clock::time_point deadline = Clock::now() + writeTimeout_;
    for (;;) {
        if (ssl_) {
            ERR_clear_error();
            // SSL_write takes an int length, so one call passes at most 1 MiB.
            const int n = SSL_write(ssl_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 20)));
            if (n > 0) return n;
            const int error = SSL_get_error(ssl_, n);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return -1;
            if (!WaitForSocket(fd_, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline)) return -1;
        } else {
            // MSG_NOSIGNAL makes a vanished peer an EPIPE error here instead of a SIGPIPE that
            // would end the process.
            const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
            if (!WaitForSocket(fd_, POLLOUT, deadline)) return -1;
        }
    }
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    ip = remoteAddress_;
    port = remotePort_;
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    port = 0;
    ip.clear();
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) == 0) AddressOf(addr, ip, port);
}

}  // namespace bm::services
