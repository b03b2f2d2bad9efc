// Connection admission, per-connection threads and deadlines, handler slots and TLS for the
// services' HTTP server.
#include "services/backend/GuardedHttpServer.h"

#include "services/backend/ConnectionStream.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace bm::services {
namespace {

using Clock = std::chrono::steady_clock;

// cpp-httplib hands each accepted socket to its task queue; this one runs the hand-over at once on
// the accepting thread, where process_and_close_socket admits or refuses the connection.
class InlineTaskQueue final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

// A request held in memory, for ServeBytes.
class MemoryStream final : public httplib::Stream {
public:
    MemoryStream(std::string_view input, std::string address) : input_(input), address_(std::move(address)) {}
    bool is_readable() const override { return position_ < input_.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, input_.size() - position_);
        std::copy_n(input_.data() + position_, n, ptr);
        position_ += n;
        return static_cast<ssize_t>(n);
    }
    ssize_t write(const char* ptr, size_t size) override {
        output_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = address_;
        port = 0;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 0;
    }
    socket_t socket() const override { return -1; }
    std::string& Output() { return output_; }

private:
    std::string_view input_;
    size_t position_ = 0;
    std::string address_;
    std::string output_;
};

std::string OpenSslError() {
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return text;
}

bool PeerOf(int fd, std::string& address, int& port) {
    sockaddr_storage addr{};
    socklen_t length = sizeof addr;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) return false;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    } else {
        return false;
    }
    address = text;
    return true;
}

}  // namespace

struct GuardedHttpServer::TlsContext {
    SSL_CTX* ctx = nullptr;
    ~TlsContext() { SSL_CTX_free(ctx); }
};

GuardedHttpServer::GuardedHttpServer(ConnectionLimits limits, const TlsFiles& tls) : limits_(limits) {
    new_task_queue = [] { return new InlineTaskQueue; };
    if (tls.certificateFile.empty() && tls.privateKeyFile.empty()) return;
    if (tls.certificateFile.empty() || tls.privateKeyFile.empty()) {
        throw std::runtime_error("TLS needs both a certificate file and a private key file");
    }
    tls_ = std::make_unique<TlsContext>();
    tls_->ctx = SSL_CTX_new(TLS_server_method());
    if (!tls_->ctx) throw std::runtime_error("cannot create a TLS context: " + OpenSslError());
    SSL_CTX_set_min_proto_version(tls_->ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(tls_->ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
    // Writes resume from wherever httplib's buffer is after a partial write.
    SSL_CTX_set_mode(tls_->ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(tls_->ctx, tls.certificateFile.c_str()) != 1) {
        throw std::runtime_error("cannot load the TLS certificate '" + tls.certificateFile + "': " + OpenSslError());
    }
    if (SSL_CTX_use_PrivateKey_file(tls_->ctx, tls.privateKeyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("cannot load the TLS private key '" + tls.privateKeyFile + "': " + OpenSslError());
    }
    if (SSL_CTX_check_private_key(tls_->ctx) != 1) {
        throw std::runtime_error("the TLS private key does not match the certificate");
    }
}

GuardedHttpServer::~GuardedHttpServer() { CloseConnections(); }

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    Accepted connection{sock, {}, 0};
    bool admitted = false;
    if (PeerOf(sock, connection.address, connection.port)) {
        std::lock_guard lock(mutex_);
        const auto known = perAddress_.find(connection.address);
        const int fromAddress = known == perAddress_.end() ? 0 : known->second;
        if (!closing_ && active_ < limits_.maxConnections && fromAddress < limits_.maxPerAddress) {
            admitted = true;
            ++active_;
            ++perAddress_[connection.address];
            open_.insert(sock);
            pending_.push_back(connection);
            // Every admitted connection has a thread of its own: no connection waits for another.
            if (static_cast<size_t>(idle_) < pending_.size() && workers_.size() < static_cast<size_t>(limits_.maxConnections)) {
                workers_.emplace_back([this] { WorkerLoop(); });
            }
        }
    }
    if (!admitted) {
        ::close(sock);
        return false;
    }
    wake_.notify_one();
    return true;
}

void GuardedHttpServer::WorkerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return closing_ || !pending_.empty(); });
        --idle_;
        if (pending_.empty()) return;
        const Accepted connection = pending_.front();
        pending_.pop_front();
        lock.unlock();
        Serve(connection);
        Release(connection);
        lock.lock();
    }
}

void GuardedHttpServer::Release(const Accepted& connection) {
    {
        std::lock_guard lock(mutex_);
        open_.erase(connection.fd);
        --active_;
        const auto it = perAddress_.find(connection.address);
        if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
    }
    ::close(connection.fd);
}

void GuardedHttpServer::Serve(const Accepted& connection) {
    const int fd = connection.fd;
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return;
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);  // small answers must not wait for ACKs

    // The first request's time runs from the accept: a slow TLS handshake spends it too.
    Clock::time_point deadline = Clock::now() + limits_.requestRead;
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, SSL_free);
    if (tls_) {
        ssl.reset(SSL_new(tls_->ctx));
        if (!ssl || SSL_set_fd(ssl.get(), fd) != 1) return;
        for (;;) {
            ERR_clear_error();
            const int rc = SSL_accept(ssl.get());
            if (rc == 1) break;
            const int error = SSL_get_error(ssl.get(), rc);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return;
            if (!WaitForSocket(fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline)) return;
        }
    }

    ConnectionStream stream(fd, ssl.get(), connection.address, connection.port, limits_.write);
    for (int served = 0; served < limits_.maxRequestsPerConnection; ++served) {
        if (served > 0) {
            if (!stream.WaitForRequest(Clock::now() + limits_.keepAlive)) break;
            deadline = Clock::now() + limits_.requestRead;
        } else if (!stream.WaitForRequest(deadline)) {
            break;
        }
        bool closing = false;
        {
            std::lock_guard lock(mutex_);
            closing = closing_;
        }
        stream.BeginRequest(deadline, limits_.maxRequestBytes);
        bool clientClosed = false;
        const bool last = closing || served + 1 == limits_.maxRequestsPerConnection;
        if (!process_request(stream, last, clientClosed, nullptr)) break;
        if (clientClosed || last || stream.CutShort()) break;
    }
    if (ssl) SSL_shutdown(ssl.get());  // one try: a peer that does not answer is not waited for
}

void GuardedHttpServer::CloseConnections() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);  // wakes every read and write
        workers.swap(workers_);
    }
    wake_.notify_all();
    for (std::thread& worker : workers) worker.join();
}

int GuardedHttpServer::OpenConnections() const {
    std::lock_guard lock(mutex_);
    return active_;
}

GuardedHttpServer::HandlerSlot::HandlerSlot(GuardedHttpServer& server) : server_(server) {
    std::unique_lock lock(server_.slotMutex_);
    server_.slotFree_.wait(lock, [this] { return server_.slotsInUse_ < server_.limits_.handlerSlots; });
    ++server_.slotsInUse_;
}

GuardedHttpServer::HandlerSlot::~HandlerSlot() {
    {
        std::lock_guard lock(server_.slotMutex_);
        --server_.slotsInUse_;
    }
    server_.slotFree_.notify_one();
}

std::string GuardedHttpServer::ServeBytes(std::string_view request, const std::string& remoteAddress) {
    MemoryStream stream(request, remoteAddress);
    bool closed = false;
    process_request(stream, true, closed, nullptr);
    return std::move(stream.Output());
}

}  // namespace bm::services
