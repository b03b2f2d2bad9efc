// Connections: slow clients that trickle their headers neither hold the workers nor stay for
// ever, one address cannot take every connection, and the services keep answering sign-ins.
#include "BackendFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace
}  // namespace bm::services::testing
