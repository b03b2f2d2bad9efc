// Connections: slow clients that trickle their headers neither hold the workers nor stay for
// ever, one address cannot take every connection, idle keep-alive connections hold no handler,
// requests are taken whole however they arrive, and the services keep answering sign-ins.
#include "BackendFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

namespace bm::services::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A TCP connection to the backend from a chosen loopback source address (all of 127/8 is local).
int ConnectFrom(const std::string& source, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True once the server has closed the connection (end of stream or reset), waiting up to `wait`;
// whatever it answered first is read and dropped.
bool ClosedByServer(int fd, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0))) <= 0) return false;
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        if (n < 0 && errno != EAGAIN) return false;
    }
}

// Clients that send a request line and then one header line a second, and never finish.
class Trickler {
public:
    Trickler(const std::vector<std::string>& sources, uint16_t port) {
        for (const std::string& source : sources) {
            const int fd = ConnectFrom(source, port);
            EXPECT_GE(fd, 0) << source;
            if (fd >= 0) fds_.push_back(fd);
        }
        for (const int fd : fds_) Send(fd, "POST /v1/auth/anonymous HTTP/1.1\r\nHost: x\r\n");
        thread_ = std::thread([this] {
            for (int line = 0; !stop_; ++line) {
                for (const int fd : fds_) Send(fd, "X-Slow-" + std::to_string(line) + ": 1\r\n");
                for (int i = 0; i < 10 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~Trickler() {
        stop_ = true;
        thread_.join();
        for (const int fd : fds_) ::close(fd);
    }
    const std::vector<int>& Fds() const { return fds_; }

private:
    static void Send(int fd, const std::string& text) { ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT); }
    std::vector<int> fds_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

class ConnectionTest : public BackendFixture {
protected:
    // Sign-ins from 127.0.0.1 with a client that gives up after two seconds.
    int PromptSignIns(int count) {
        int answered = 0;
        for (int i = 0; i < count; ++i) {
            httplib::Client client("127.0.0.1", port_);
            client.set_read_timeout(2, 0);
            client.set_write_timeout(2, 0);
            const Json body = {{"environment", "qa"}, {"installId", "install-prompt-000000" + std::to_string(i)}};
            const auto res = client.Post("/v1/auth/anonymous", body.dump(), "application/json");
            answered += res && res->status == 200;
            if (!res || res->status != 200) {
                ADD_FAILURE() << "sign-in " << i << ": " << (res ? std::to_string(res->status) : httplib::to_string(res.error()));
            }
        }
        return answered;
    }
};

TEST_F(ConnectionTest, SignInsAreAnsweredWhileManySlowClientsTrickleHeaders) {
    settings_.requestReadSeconds = 3;
    StartBackend();  // 4 request slots (the fixture's threads), far fewer than the slow clients
    std::vector<std::string> sources;
    for (int i = 1; i <= 40; ++i) sources.push_back("127.0.1." + std::to_string(i));
    const Trickler slow(sources, port_);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(PromptSignIns(10), 10);
    // None of them gets to keep its connection past the time a request may take to arrive.
    const auto deadline = Clock::now() + std::chrono::seconds(settings_.requestReadSeconds + 2);
    int closed = 0;
    for (const int fd : slow.Fds()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        closed += ClosedByServer(fd, std::max(left, std::chrono::milliseconds(0)));
    }
    EXPECT_EQ(closed, 40);
    EXPECT_EQ(PromptSignIns(3), 3);
}

TEST_F(ConnectionTest, OneAddressGetsAtMostItsShareOfConnections) {
    settings_.maxConnectionsPerAddress = 4;
    StartBackend();
    const Trickler slow(std::vector<std::string>(10, "127.0.0.2"), port_);
    int refused = 0;
    for (const int fd : slow.Fds()) refused += ClosedByServer(fd, std::chrono::milliseconds(300));
    EXPECT_EQ(refused, 6);
    EXPECT_EQ(PromptSignIns(5), 5) << "other addresses are not held up";
}

TEST_F(ConnectionTest, EndlessHeadersAreCutOff) {
    StartBackend();
    const int fd = ConnectFrom("127.0.0.3", port_);
    ASSERT_GE(fd, 0);
    std::string head = "GET /v1/players/me HTTP/1.1\r\n";
    const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
    size_t sent = 0;
    // Far past the head and body a request may have (and past what socket buffers hold): the
    // server stops reading and closes, and the sending fails.
    constexpr size_t kFlood = 64 << 20;
    while (sent < kFlood) {
        const std::string chunk = sent == 0 ? head + line : line;
        const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    EXPECT_LT(sent, kFlood) << "the server kept reading";
    ::close(fd);
    EXPECT_EQ(PromptSignIns(1), 1);
}

// Sends `text` and reads until `answers` whole answers (by Content-Length) or `wait` has passed;
// with no answer expected, reads for all of `wait`.
std::string Exchange(int fd, const std::string& text, int answers, std::chrono::milliseconds wait) {
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    std::string in;
    const auto deadline = Clock::now() + wait;
    auto complete = [&] {
        if (answers == 0) return false;
        int found = 0;
        size_t at = 0;
        while (found < answers) {
            const size_t head = in.find("\r\n\r\n", at);
            if (head == std::string::npos) return false;
            const size_t length = in.find("Content-Length: ", at);
            const size_t body = length < head ? std::stoul(in.substr(length + 16)) : 0;
            if (in.size() < head + 4 + body) return false;
            at = head + 4 + body;
            ++found;
        }
        return true;
    };
    while (!complete()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        in.append(buffer, static_cast<size_t>(n));
    }
    return in;
}

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(ConnectionTest, IdleKeepAliveConnectionsDoNotHoldUpASignIn) {
    constexpr int kIdle = 1000;
    settings_.maxConnections = kIdle + 16;
    settings_.maxConnectionsPerAddress = kIdle + 16;
    StartBackend();  // 4 request slots: far fewer than the idle connections
    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) {
        const int fd = ConnectFrom("127.0.0.4", port_);
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    // Each has been answered once and now waits, open, for its next request.
    int answered = 0;
    for (const int fd : idle) {
        answered += Exchange(fd, "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n", 1, std::chrono::seconds(5))
                        .starts_with("HTTP/1.1 200");
    }
    EXPECT_EQ(answered, kIdle);
    const auto start = Clock::now();
    EXPECT_EQ(PromptSignIns(5), 5);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    // The idle ones were kept: each still answers on the same connection.
    int kept = 0;
    for (size_t i = 0; i < idle.size(); i += 50) {
        kept += Exchange(idle[i], "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n", 1, std::chrono::seconds(5))
                    .starts_with("HTTP/1.1 200");
    }
    EXPECT_EQ(kept, kIdle / 50);
    for (const int fd : idle) ::close(fd);
}

TEST_F(ConnectionTest, RequestsAreTakenWholeHoweverTheyArrive) {
    StartBackend();
    const std::string signIn = R"({"environment":"qa","installId":"install-framing-0000001"})";
    const std::string head = "POST /v1/auth/anonymous HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
    const std::string sized = head + "Content-Length: " + std::to_string(signIn.size()) + "\r\n\r\n" + signIn;
    const std::string health = "GET /v1/health HTTP/1.1\r\nHost: x\r\n\r\n";
    struct Case {
        const char* what;
        std::vector<std::string> pieces;  // sent one after the other, a moment apart
        int answers;
        int oks;
        int continues;  // "100 Continue" lines expected
    };
    const Case cases[] = {
        {"pipelined in one write", {health + sized + health}, 3, 3, 0},
        {"split inside the head and the body", {sized.substr(0, 20), sized.substr(20, sized.size() - 30), sized.substr(sized.size() - 10)}, 1, 1, 0},
        {"chunked body", {head + "Transfer-Encoding: chunked\r\n\r\n" + "10\r\n" + signIn.substr(0, 16) + "\r\n",
                          [&] {
                              std::ostringstream rest;
                              rest << std::hex << signIn.size() - 16 << "\r\n" << signIn.substr(16) << "\r\n0\r\n\r\n";
                              return rest.str();
                          }()},
         1, 1, 0},
        {"body after 100 Continue", {head + "Expect: 100-continue\r\nContent-Length: " + std::to_string(signIn.size()) + "\r\n\r\n", signIn}, 1, 1, 1},
    };
    for (const Case& c : cases) {
        const int fd = ConnectFrom("127.0.0.5", port_);
        ASSERT_GE(fd, 0);
        std::string in;
        for (size_t i = 0; i + 1 < c.pieces.size(); ++i) {
            in += Exchange(fd, c.pieces[i], 0, std::chrono::milliseconds(100));
        }
        in += Exchange(fd, c.pieces.back(), c.answers - Count(in, "Content-Length"), std::chrono::seconds(5));
        EXPECT_EQ(Count(in, "HTTP/1.1 200"), c.oks) << c.what << "\n" << in;
        EXPECT_EQ(Count(in, "HTTP/1.1 100 Continue"), c.continues) << c.what;
        ::close(fd);
    }
}

}  // namespace
}  // namespace bm::services::testing
