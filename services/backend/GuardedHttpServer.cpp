// Connection admission, event-driven reading and writing with deadlines, the handler pool and TLS
// for the services' HTTP server.
#include "services/backend/GuardedHttpServer.h"

#include "engine/core/Log.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace bm::services {
namespace {

using Clock = std::chrono::steady_clock;

// cpp-httplib hands each accepted socket to its task queue; this one runs the hand-over at once on
// the accepting thread, where process_and_close_socket admits or refuses the connection.
class InlineTaskQueue final : public httplib::TaskQueue {
public:
    // Runs on the accepting thread, so whatever `fn` does holds up the next accept.
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

// A whole request held in memory: what the handlers parse, and where their answer is written.
class MemoryStream final : public httplib::Stream {
public:
    // `input` is only viewed, not copied: its bytes must outlive the stream.
    MemoryStream(std::string_view input, std::string address, int port)
        : input_(input), address_(std::move(address)), port_(port) {}
    bool is_readable() const override { return position_ < input_.size(); }
    bool is_writable() const override { return true; }
    // Returns 0 once the input is used up, which the parser sees as the end of the connection.
    // position_ never passes the input's size, so the subtraction cannot wrap.
    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, input_.size() - position_);
        std::copy_n(input_.data() + position_, n, ptr);
        position_ += n;
        return static_cast<ssize_t>(n);
    }
    // Takes everything at once, so an answer is complete in memory before any of it goes to the
    // socket.
    ssize_t write(const char* ptr, size_t size) override {
        output_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = address_;
        port = port_;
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
    int port_;
    std::string output_;
};

std::string OpenSslError() {
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return text;
}

// False when the peer has already gone or is not an IP peer; the connection is then refused, as
// there is no address to count it under.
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

// The lengths are compared first, so std::equal cannot run past the end of `b`. The casts matter
// because tolower is undefined for negative char values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Where the first request in `in` ends, judged from its head only; the handlers parse it properly.
struct Framing {
    enum Kind { Incomplete, Complete, TooLarge } kind = Incomplete;
    size_t length = 0;          // bytes of the request (Complete, TooLarge: the head only)
    bool wantsContinue = false;  // head complete, "Expect: 100-continue", body still to come
};

// Looks at the bytes from the start each time and keeps nothing between calls, so it can be run
// again whenever more has arrived. Until the empty line that ends the head is there, the result is
// Incomplete.
Framing FrameRequest(std::string_view in, size_t maxBytes) {
    Framing f;
    const size_t headEnd = in.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return f;
    const size_t bodyStart = headEnd + 4;
    size_t contentLength = 0;
    bool chunked = false;
    bool expect = false;
    bool malformed = false;
    size_t lineStart = in.find("\r\n") + 2;  // past the request line
    // The CRLF of the last header line sits at headEnd, so after that line lineStart is headEnd +
    // 2 and the loop ends before the empty line.
    while (lineStart < headEnd + 2) {
        const size_t lineEnd = in.find("\r\n", lineStart);
        const std::string_view line = in.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (EqualsNoCase(name, "Content-Length")) {
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), contentLength);
            // The whole value must be a number: "12abc" stops early, an empty value has no digits
            // and a too large one is out of range. One bad header is enough, whatever the others
            // say.
            malformed = malformed || ec != std::errc() || end != value.data() + value.size();
        } else if (EqualsNoCase(name, "Transfer-Encoding")) {
            chunked = chunked || value.find("chunked") != std::string_view::npos;
        } else if (EqualsNoCase(name, "Expect")) {
            expect = EqualsNoCase(value, "100-continue");
        }
    }
    if (malformed) {
        // Let the parser answer it; the connection closes after, as its framing is unknown.
        f.kind = Framing::TooLarge;
        f.length = bodyStart;
        return f;
    }
    if (chunked) {
        // Walks from chunk to chunk by their sizes. For a body "5;x=1", "hello", "0" and an empty
        // line, each ended by CRLF, the size text is "5", the next chunk starts at bodyStart + 14,
        // and the request ends at bodyStart + 19.
        size_t pos = bodyStart;
        for (;;) {
            const size_t lineEnd = in.find("\r\n", pos);
            if (lineEnd == std::string_view::npos) break;
            // Drops a chunk extension after ';'. If there is none, or the next ';' lies beyond
            // this line, lineEnd is the smaller value.
            const std::string_view sizeText = in.substr(pos, std::min(in.find(';', pos), lineEnd) - pos);
            size_t size = 0;
            const auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
            // Refusing sizes above maxBytes here also keeps the sum for the next `pos` from
            // wrapping round.
            if (ec != std::errc() || end != sizeText.data() + sizeText.size() || size > maxBytes) {
                f.kind = Framing::TooLarge;
                f.length = bodyStart;
                return f;
            }
            if (size == 0) {
                // Trailer lines up to an empty one.
                size_t p = lineEnd + 2;
                for (;;) {
                    const size_t e = in.find("\r\n", p);
                    if (e == std::string_view::npos) break;
                    // An empty line directly at `p` ends the trailers, or ends the body at once if
                    // there are none.
                    if (e == p) {
                        f.kind = Framing::Complete;
                        f.length = e + 2;
                        return f;
                    }
                    p = e + 2;
                }
                break;
            }
            pos = lineEnd + 2 + size + 2;
            // The chunk's data has not all arrived; the walk starts over when more has.
            if (pos > in.size()) break;
        }
        // A client that has already sent part of the body is not waiting for the interim answer,
        // so none is due.
        f.wantsContinue = expect && in.size() == bodyStart;
        return f;
    }
    // contentLength is compared alone first: a value near the top of size_t would make the sum
    // wrap to a small number and pass.
    if (contentLength > maxBytes || bodyStart + contentLength > maxBytes) {
        f.kind = Framing::TooLarge;
        f.length = bodyStart;
        return f;
    }
    if (in.size() >= bodyStart + contentLength) {
        // With bodyStart 40 and a Content-Length of 5, the request is complete at 45 bytes;
        // anything beyond that belongs to the next request.
        f.kind = Framing::Complete;
        f.length = bodyStart + contentLength;
        return f;
    }
    f.wantsContinue = expect && in.size() == bodyStart;
    return f;
}

constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

// A quarter of the hardware threads, from 1 to 4: 8 give 2 and 32 give 4. An unknown count is
// reported as 0 and gives 1.
size_t IoThreadCount() { return std::clamp<size_t>(std::thread::hardware_concurrency() / 4, 1, 4); }

}  // namespace

// Sessions hold their own reference to the context, and freeing a null one does nothing, so the
// destructor needs no check.
struct GuardedHttpServer::TlsContext {
    SSL_CTX* ctx = nullptr;
    ~TlsContext() { SSL_CTX_free(ctx); }
};

// Belongs to one IoLoop and is touched on that loop's thread only; handlers get copies and name
// the connection by its id. Progress moves it through the states, and one request at a time is in
// work, so pipelined requests are answered in order.
struct GuardedHttpServer::Connection {
    enum class State { Handshake, Reading, Handling, Writing };

    uint64_t id = 0;
    int fd = -1;
    std::string address;
    int port = 0;
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl{nullptr, SSL_free};
    State state = State::Reading;
    Clock::time_point deadline;       // for the request being read, or the idle time before one
    Clock::time_point writeDeadline;  // for the answer being written
    std::string in;   // the current request and whatever the client sent after it
    std::string out;  // the answer being written
    size_t outSent = 0;
    bool interim = false;        // `out` is a 100 Continue: reading goes on after it
    bool continueSent = false;   // for the current request
    bool closeAfterWrite = false;
    int served = 0;
};

// One I/O thread: an epoll set of connections (edge-triggered), the deadlines, and the answers
// the handlers post back.
class GuardedHttpServer::IoLoop {
public:
    // The eventfd is registered under id 0 and level-triggered: it keeps waking the loop until
    // TakeInbox has read it.
    explicit IoLoop(GuardedHttpServer& server) : server_(server) {
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (epoll_ < 0 || wake_ < 0) throw std::runtime_error("cannot create the services' I/O loop");
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = 0;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
    }
    ~IoLoop() {
        ::close(epoll_);
        ::close(wake_);
    }
    IoLoop(const IoLoop&) = delete;
    IoLoop& operator=(const IoLoop&) = delete;

    // Any thread.
    void Adopt(int fd, std::string address, int port) {
        // The queues and flags are shared with other threads, the connections are not; so other
        // threads leave work here and the loop picks it up itself.
        std::lock_guard lock(mutex_);
        adopted_.push_back({fd, std::move(address), port});
        WakeLocked();
    }
    void Answer(uint64_t connection, std::string response, bool close) {
        std::lock_guard lock(mutex_);
        answers_.push_back({connection, std::move(response), close});
        WakeLocked();
    }
    void Stop() {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        WakeLocked();
    }

    // Each round serves the sockets that are ready, then the inbox, then the deadlines. When it
    // ends, on Stop or a failing epoll_wait, it closes what is left on this same thread.
    void Run() {
        epoll_event events[128];
        Clock::time_point nextSweep = Clock::now();
        for (;;) {
            // Wakes at least every 100 ms, so deadlines are checked even when no socket has
            // anything to report.
            const int n = ::epoll_wait(epoll_, events, 128, 100);
            if (n < 0 && errno != EINTR) break;
            for (int i = 0; i < n; ++i) {
                if (events[i].data.u64 == 0) continue;  // the wake-up: handled below
                // Events carry an id and not a pointer: an earlier event of this batch may have
                // closed the connection, and as ids are not reused the lookup then simply finds
                // nothing.
                const auto it = connections_.find(events[i].data.u64);
                if (it != connections_.end()) Progress(*it->second);
            }
            if (!TakeInbox()) break;
            const Clock::time_point now = Clock::now();
            if (now >= nextSweep) {
                Sweep(now);
                nextSweep = now + std::chrono::milliseconds(100);
            }
        }
        while (!connections_.empty()) Close(*connections_.begin()->second);
        // Sockets handed over but never taken up.
        std::lock_guard lock(mutex_);
        for (const Adopted& a : adopted_) {
            ::close(a.fd);
            // Takes the server's mutex while the loop's is held. The server lets go of its own
            // before it calls Adopt or Stop; holding it there could deadlock with this.
            server_.Release(a.address);
        }
        adopted_.clear();
    }

private:
    struct Adopted {
        int fd;
        std::string address;
        int port;
    };
    struct Answered {
        uint64_t connection;
        std::string response;
        bool close;
    };
    enum class Io { Data, Again, Closed };

    // One wake-up per batch of answers: the loop takes everything queued when it wakes.
    void WakeLocked() {
        // A wake-up is already on its way and will bring along whatever was queued since.
        if (wakePending_) return;
        wakePending_ = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }

    // False once the loop is to stop.
    bool TakeInbox() {
        std::vector<Adopted> adopted;
        std::vector<Answered> answers;
        {
            std::lock_guard lock(mutex_);
            // Leaves adopted_ untouched, so that Run can close those sockets and give back their
            // slots.
            if (stopping_) return false;
            if (wakePending_) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
                // Cleared under the same lock as the read: a post that comes after it sees false
                // and writes a new wake-up, so none is lost.
                wakePending_ = false;
            }
            // The queues are emptied by swapping, so the work below runs without the lock:
            // handlers can go on posting, and Release can take the server's mutex.
            adopted.swap(adopted_);
            answers.swap(answers_);
        }
        for (Adopted& a : adopted) Start(std::move(a));
        for (Answered& a : answers) {
            const auto it = connections_.find(a.connection);
            if (it == connections_.end()) continue;  // closed meanwhile
            Connection& c = *it->second;
            // httplib answers "Expect: 100-continue" itself; the body was already here.
            if (a.response.starts_with(kContinue)) a.response.erase(0, kContinue.size());
            c.out = std::move(a.response);
            c.outSent = 0;
            c.interim = false;
            // Dispatch may have decided on the close already; the handler can add that decision
            // but not undo it.
            c.closeAfterWrite = c.closeAfterWrite || a.close;
            c.state = Connection::State::Writing;
            c.writeDeadline = Clock::now() + server_.limits_.write;
            // May close and destroy `c`, so nothing may use it afterwards.
            Progress(c);
        }
        return true;
    }

    // Takes over the socket and its slot. Until the connection is in the map Close cannot be used,
    // so each failure closes the socket and calls Release by itself.
    void Start(Adopted a) {
        auto c = std::make_unique<Connection>();
        c->id = nextId_++;
        c->fd = a.fd;
        c->address = std::move(a.address);
        c->port = a.port;
        // The first request's time runs from the accept: a slow TLS handshake spends it too.
        c->deadline = Clock::now() + server_.limits_.requestRead;
        if (server_.tls_) {
            c->ssl.reset(SSL_new(server_.tls_->ctx));
            if (!c->ssl || SSL_set_fd(c->ssl.get(), c->fd) != 1) {
                ::close(c->fd);
                server_.Release(c->address);
                return;
            }
            c->state = Connection::State::Handshake;
        }
        epoll_event event{};
        // Registered once for both directions and not changed later. Edge-triggered events report
        // changes only, so Progress has to go on until the socket would block, or the connection
        // would hang with data waiting.
        event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
        event.data.u64 = c->id;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, c->fd, &event) != 0) {
            ::close(c->fd);
            server_.Release(c->address);
            return;
        }
        // `c` is moved from on the next line. The connection itself stays where it is on the heap,
        // so the reference holds even when the map grows.
        Connection& ref = *c;
        connections_.emplace(c->id, std::move(c));
        // The client may have sent its first bytes before the socket was registered, so try at
        // once.
        Progress(ref);
    }

    // Destroys `c`: callers must return without touching it again. Gives back the slot that
    // process_and_close_socket took, exactly once for each connection.
    void Close(Connection& c) {
        // One try at a clean TLS close: a peer that does not answer is not waited for.
        if (c.ssl && c.state != Connection::State::Handshake) SSL_shutdown(c.ssl.get());
        c.ssl.reset();
        ::close(c.fd);  // also leaves the epoll set
        server_.Release(c.address);
        connections_.erase(c.id);
    }

    void Sweep(Clock::time_point now) {
        // Collected first and closed afterwards, since Close erases from the map being walked.
        std::vector<Connection*> expired;
        for (auto& [id, c] : connections_) {
            const Connection::State state = c->state;
            if (state == Connection::State::Handling) continue;  // the handler's answer is awaited
            if (now >= (state == Connection::State::Writing ? c->writeDeadline : c->deadline)) expired.push_back(c.get());
        }
        for (Connection* c : expired) Close(*c);
    }

    // Wanting to write counts as Again too: the socket is registered for both directions, so the
    // event that lets TLS go on calls Progress again.
    Io Receive(Connection& c, char* buffer, size_t size, size_t& received) {
        if (c.ssl) {
            ERR_clear_error();
            const int n = SSL_read(c.ssl.get(), buffer, static_cast<int>(size));
            if (n > 0) {
                received = static_cast<size_t>(n);
                return Io::Data;
            }
            const int error = SSL_get_error(c.ssl.get(), n);
            return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? Io::Again : Io::Closed;
        }
        for (;;) {
            const ssize_t n = ::recv(c.fd, buffer, size, 0);
            if (n > 0) {
                received = static_cast<size_t>(n);
                return Io::Data;
            }
            if (n < 0 && errno == EINTR) continue;
            // A result of 0 means the peer has ended its side, and is treated as Closed like an
            // error.
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Io::Again : Io::Closed;
        }
    }

    // Sends one piece from outSent on. `out` must not change until all of it is sent, as OpenSSL
    // expects a write that had to wait to be repeated with the same bytes.
    Io SendSome(Connection& c) {
        const char* data = c.out.data() + c.outSent;
        const size_t size = c.out.size() - c.outSent;
        if (c.ssl) {
            ERR_clear_error();
            const int n = SSL_write(c.ssl.get(), data, static_cast<int>(std::min<size_t>(size, 1 << 20)));
            if (n > 0) {
                c.outSent += static_cast<size_t>(n);
                return Io::Data;
            }
            const int error = SSL_get_error(c.ssl.get(), n);
            return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? Io::Again : Io::Closed;
        }
        for (;;) {
            const ssize_t n = ::send(c.fd, data, size, MSG_NOSIGNAL);
            if (n >= 0) {
                c.outSent += static_cast<size_t>(n);
                return Io::Data;
            }
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Io::Again : Io::Closed;
        }
    }

    // Moves the connection on as far as its socket allows; closes it on error, end or a broken rule.
    void Progress(Connection& c) {
        const ConnectionLimits& limits = server_.limits_;
        for (;;) {
            switch (c.state) {
                case Connection::State::Handshake: {
                    ERR_clear_error();
                    const int rc = SSL_accept(c.ssl.get());
                    if (rc == 1) {
                        c.state = Connection::State::Reading;
                        // Goes straight on to reading: the first request may have come in together
                        // with the end of the handshake, with no further event to follow.
                        break;
                    }
                    const int error = SSL_get_error(c.ssl.get(), rc);
                    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return;
                    c.ssl.reset();  // no clean close for a session that never began
                    Close(c);
                    return;
                }
                // Bytes arriving now stay in the socket; they are read once the answer is written,
                // which also holds back a client that sends ahead.
                case Connection::State::Handling: return;
                case Connection::State::Writing: {
                    while (c.outSent < c.out.size()) {
                        const Io io = SendSome(c);
                        if (io == Io::Again) return;
                        if (io == Io::Closed) {
                            Close(c);
                            return;
                        }
                    }
                    c.out.clear();
                    c.outSent = 0;
                    // An interim answer ends no request: it is not counted in `served` and leaves
                    // the read deadline running.
                    if (c.interim) {
                        c.interim = false;
                        c.state = Connection::State::Reading;
                        break;
                    }
                    if (c.closeAfterWrite) {
                        Close(c);
                        return;
                    }
                    ++c.served;
                    c.continueSent = false;
                    c.state = Connection::State::Reading;
                    // Idle until the next request's first byte; from then on it has requestRead.
                    c.deadline = Clock::now() + (c.in.empty() ? limits.keepAlive : limits.requestRead);
                    break;
                }
                case Connection::State::Reading: {
                    // Framed before anything is read: `in` may already hold a whole pipelined
                    // request, and no new event would come for it.
                    const Framing f = FrameRequest(c.in, limits.maxRequestBytes);
                    if (f.kind != Framing::Incomplete) {
                        Dispatch(c, f);
                        return;
                    }
                    // Catches what FrameRequest cannot refuse by a stated length: a head that
                    // never ends, or many small chunks that add up. The connection closes without
                    // an answer.
                    if (c.in.size() > limits.maxRequestBytes) {
                        Close(c);
                        return;
                    }
                    if (f.wantsContinue && !c.continueSent) {
                        // Without this mark the unchanged head would ask for the interim answer
                        // again right after it was sent, and the loop would never get to read the
                        // body.
                        c.continueSent = true;
                        c.interim = true;
                        c.out.assign(kContinue);
                        c.outSent = 0;
                        c.writeDeadline = Clock::now() + limits.write;
                        c.state = Connection::State::Writing;
                        break;
                    }
                    char buffer[16384];
                    size_t received = 0;
                    const Io io = Receive(c, buffer, sizeof buffer, received);
                    if (io == Io::Again) return;
                    if (io == Io::Closed) {
                        Close(c);
                        return;
                    }
                    // The first byte after an idle spell starts the request's own time; later
                    // bytes do not extend it. On a new connection `served` is 0 and the time since
                    // the accept goes on counting.
                    if (c.in.empty() && c.served > 0) c.deadline = Clock::now() + limits.requestRead;
                    c.in.append(buffer, received);
                    break;
                }
            }
        }
    }

    // Hands the first f.length bytes to the handlers as a copy; the rest stays in `in` as the
    // start of the next request.
    void Dispatch(Connection& c, const Framing& f) {
        const ConnectionLimits& limits = server_.limits_;
        c.state = Connection::State::Handling;
        // The end of such a request is unknown, so whatever follows its head cannot be read as a
        // new request.
        c.closeAfterWrite = f.kind == Framing::TooLarge;
        // With a limit of 100, `served` is 99 when the 100th request comes in, and that one is the
        // last. A server that is closing also ends each connection after its current answer.
        const bool last = c.closeAfterWrite || server_.Closing() || c.served + 1 >= limits.maxRequestsPerConnection;
        c.closeAfterWrite = c.closeAfterWrite || last;
        Job job{this, c.id, c.in.substr(0, f.length), c.address, c.port, last};
        c.in.erase(0, f.length);
        server_.Submit(std::move(job));
    }

    GuardedHttpServer& server_;
    int epoll_ = -1;
    int wake_ = -1;
    uint64_t nextId_ = 1;  // 0 is the wake-up's
    // Used by the loop's own thread only, hence outside the mutex, which guards the members after
    // it.
    std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections_;

    std::mutex mutex_;
    std::vector<Adopted> adopted_;
    std::vector<Answered> answers_;
    bool wakePending_ = false;
    bool stopping_ = false;
};

// No files means plain HTTP, and just one of them is an error. If a later step throws, tls_ is
// already a finished member and frees the context.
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
    // Writes resume from wherever the answer is after a partial write.
    SSL_CTX_set_mode(tls_->ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (SSL_CTX_use_certificate_chain_file(tls_->ctx, tls.certificateFile.c_str()) != 1) {
        throw std::runtime_error("cannot load the TLS certificate '" + tls.certificateFile + "': " + OpenSslError());
    }
    if (SSL_CTX_use_PrivateKey_file(tls_->ctx, tls.privateKeyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("cannot load the TLS private key '" + tls.privateKeyFile + "': " + OpenSslError());
    }
    // Stops a mismatched pair at start-up, rather than letting it show in failing handshakes.
    if (SSL_CTX_check_private_key(tls_->ctx) != 1) {
        throw std::runtime_error("the TLS private key does not match the certificate");
    }
}

// The threads use this object and its loops, so they have to be joined before the members go.
GuardedHttpServer::~GuardedHttpServer() { CloseConnections(); }

// Threads start with the first connection: a server used only through ServeBytes needs none.
void GuardedHttpServer::StartThreads() {
    // Runs with mutex_ held by process_and_close_socket, so two first connections cannot both
    // start the threads.
    started_ = true;
    for (size_t i = 0; i < IoThreadCount(); ++i) loops_.push_back(std::make_unique<IoLoop>(*this));
    // The lambda keeps a reference to the vector's element, so all loops are created before the
    // first thread starts and the vector must not grow later.
    for (auto& loop : loops_) ioThreads_.emplace_back([&loop] { loop->Run(); });
    // Each thread handles one request at a time, so handlerSlots is also the number of requests
    // handled at once.
    for (int i = 0; i < limits_.handlerSlots; ++i) handlers_.emplace_back([this] { HandlerLoop(); });
}

// Owns `sock` from here on: it is either closed here or passed to a loop, which closes it later. A
// refused client gets no HTTP answer, just the close.
bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    std::string address;
    int port = 0;
    IoLoop* loop = nullptr;
    if (PeerOf(sock, address, port)) {
        std::lock_guard lock(mutex_);
        const auto known = perAddress_.find(address);
        const int fromAddress = known == perAddress_.end() ? 0 : known->second;
        // The limits are checked and the slot is taken under one lock, so the counts cannot change
        // in between.
        if (!closing_ && active_ < limits_.maxConnections && fromAddress < limits_.maxPerAddress) {
            if (!started_) StartThreads();
            ++active_;
            ++perAddress_[address];
            // Deals the connections out in turn: with 2 loops they go to 0, 1, 0, 1.
            loop = loops_[nextLoop_++ % loops_.size()].get();
        }
    }
    const int flags = loop ? ::fcntl(sock, F_GETFL, 0) : -1;
    // A loop serves many connections on one thread, so a socket that could block would stall them
    // all; without O_NONBLOCK the connection is not accepted.
    if (!loop || flags < 0 || ::fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0) {
        ::close(sock);
        // Only an admitted connection has taken a slot; releasing one for a refused client would
        // upset the counts.
        if (loop) Release(address);
        return false;
    }
    const int yes = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);  // small answers must not wait for ACKs
    loop->Adopt(sock, std::move(address), port);
    return true;
}

// Must be called once for each admitted connection. The entry goes when its count reaches 0, so
// the map holds only addresses with open connections.
void GuardedHttpServer::Release(const std::string& address) {
    std::lock_guard lock(mutex_);
    --active_;
    const auto it = perAddress_.find(address);
    if (it != perAddress_.end() && --it->second <= 0) perAddress_.erase(it);
}

bool GuardedHttpServer::Closing() const {
    std::lock_guard lock(mutex_);
    return closing_;
}

// A connection waits in Handling until its answer is back, so it has at most one job here and the
// queue cannot outgrow the open connections.
void GuardedHttpServer::Submit(Job job) {
    {
        std::lock_guard lock(jobMutex_);
        jobs_.push_back(std::move(job));
    }
    jobQueued_.notify_one();
}

void GuardedHttpServer::HandlerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(jobMutex_);
            jobQueued_.wait(lock, [this] { return stopHandlers_ || !jobs_.empty(); });
            // Tested before the queue: on shutdown the remaining jobs are dropped, as their
            // connections are closed by then.
            if (stopHandlers_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The stream views job.request, so `job` has to live until the answer has been taken out.
        MemoryStream stream(job.request, job.address, job.port);
        bool clientClosed = false;
        bool ok = false;
        try {
            // job.last makes httplib announce the close in its answer, in step with what the loop
            // does after writing it.
            ok = process_request(stream, job.last, clientClosed, nullptr);
        } catch (const std::exception& e) {
            Log::Error("[Services] A request failed outside its route: {0}", e.what());
        }
        // After an exception `ok` is still false, so the connection closes once whatever was
        // written so far is out.
        job.loop->Answer(job.connection, std::move(stream.Output()), !ok || clientClosed || job.last);
    }
}

// May run again, as the destructor does after an explicit call: the thread vectors are empty by
// then. It must not be called from one of these threads, which would then wait for itself.
void GuardedHttpServer::CloseConnections() {
    std::vector<std::thread> ioThreads;
    std::vector<std::thread> handlers;
    {
        std::lock_guard lock(mutex_);
        // From here on no connection is admitted and so no threads are started, which lets loops_
        // be walked below without the lock.
        closing_ = true;
        ioThreads.swap(ioThreads_);
    }
    for (auto& loop : loops_) loop->Stop();
    // The loops end first and close their connections. Handlers still at work may post an answer
    // afterwards; that stays harmless because loops_ is not emptied and the answer just lies in
    // the inbox.
    for (std::thread& thread : ioThreads) thread.join();
    {
        std::lock_guard lock(jobMutex_);
        // Set under jobMutex_, so a handler between testing its condition and going to sleep
        // cannot miss the wake-up.
        stopHandlers_ = true;
        handlers.swap(handlers_);
    }
    jobQueued_.notify_all();
    for (std::thread& thread : handlers) thread.join();
}

int GuardedHttpServer::OpenConnections() const {
    std::lock_guard lock(mutex_);
    return active_;
}

// Handles one request on the caller's thread, with no socket, admission check, size limit or
// deadline. An exception that leaves process_request reaches the caller, as nothing here catches
// it.
std::string GuardedHttpServer::ServeBytes(std::string_view request, const std::string& remoteAddress) {
    MemoryStream stream(request, remoteAddress, 0);
    bool closed = false;
    process_request(stream, true, closed, nullptr);
    return std::move(stream.Output());
}

}  // namespace bm::services
