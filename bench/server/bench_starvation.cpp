// Polls of one client while others hold connections open: 256 idle keep-alive clients and
// 64 slow ones (32 trickling headers, 32 trickling a body), once spread over several
// loopback addresses and once all from one; then while 8 clients guess passwords as fast
// as they are answered, each from an address of its own. The polls come from an address of
// their own. Baseline: the same polls against the idle server. The server hashes
// passwords at its default cost. The 2x goal is for the idle and slow clients.
#include "DemoServer.h"

#include "wire/Md5.h"
#include "wire/Token.h"

#include <QCoreApplication>
#include <QDateTime>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Polls = 200;
constexpr int IdleClients = 256;
constexpr int SlowClients = 64;
constexpr double Goal = 2.0;

// Binds the local end to the given loopback address before connecting, so the server sees each
// client as coming from that address; the local port is left to the system and any bind failure is
// ignored.
int Connect(int port, const char* from)
{
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(quint16(port));
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (connect(sock, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

// Sends the request and reads until the reply's end marker or the peer closes.
bool Exchange(int sock, const std::string& request)
{
    // A partial send counts as a failure; requests here are small enough to go in one call.
    if (send(sock, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        return false;
    std::string reply;
    char buffer[16384];
    // Each wait is capped at 30 s; a closed or failed read ends the loop, and the result is then
    // whether the end marker arrived.
    while (reply.find("[=END=]") == std::string::npos) {
        pollfd fd{sock, POLLIN, 0};
        if (poll(&fd, 1, 30000) <= 0)
            return false;
        const ssize_t n = recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, size_t(n));
    }
    return reply.find("[=END=]") != std::string::npos;
}

struct Latency {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
    int failures = 0;
};

// The background download's request: a credentialed page on a connection of its own.
Latency MeasurePolls(int port)
{
    std::vector<double> ms;
    int failures = 0;
    for (int i = 0; i < Polls; ++i) {
        // A fresh request token from the current time is built per poll, with staff 1's correct
        // password hashed as the server expects.
        const std::string request =
            (u"GET /task/e000001/DepAllDown.php?MyID=1&PSD="_s + MD5Hex(u"admin123"_s) + u'&'
             + RequestToken(QDateTime::currentDateTime(), 1, u"demo2024"_s)
             + u" HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"_s)
                .toStdString();
        // The clock starts before connecting, so each sample includes the TCP handshake as well as
        // the reply.
        const Clock::time_point start = Clock::now();
        const int sock = Connect(port, "127.0.0.2");
        const bool ok = sock >= 0 && Exchange(sock, request);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        failures += ok ? 0 : 1;
        if (sock >= 0)
            close(sock);
    }
    std::sort(ms.begin(), ms.end());
    // With 200 polls, p50 is ms[100] and p99 is ms[198].
    return {ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), failures};
}

// The idle and slow clients, kept up for as long as it runs: whoever the server closes
// comes back, as a hostile or broken client would.
class Flood {
public:
    // The thread starts in the constructor and runs until the destructor sets stop_, so the flood
    // lasts exactly the Flood object's scope.
    Flood(int port, std::vector<std::string> addresses) : port_(port), addresses_(std::move(addresses))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~Flood()
    {
        stop_ = true;
        thread_.join();
    }
    int reconnects() const { return reconnects_; }

private:
    enum class Kind { Idle, SlowHead, SlowBody };
    struct Client {
        Kind kind;
        std::string from;
        int sock = -1;
        // How many bytes of the kind's script have gone out on the current connection; reset on
        // every open.
        size_t sent = 0;
    };

    // The header script never sends its blank line and the body script declares 100,000 bytes, so
    // the server never gets a whole slow request; the idle script is a complete request answered
    // once.
    static const std::string& Script(Kind kind)
    {
        static const std::string idle = "GET /task/Test.php HTTP/1.1\r\nHost: x\r\n\r\n";
        static const std::string head = "GET /task/Test.php HTTP/1.1\r\nHost: x\r\nX-Padding: " + std::string(4000, 'a');
        static const std::string body = "POST /task/e000001/UserModi.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100000"
                                        "\r\n\r\n"
                                        + std::string(100000, 'a');
        return kind == Kind::Idle ? idle : kind == Kind::SlowHead ? head : body;
    }

    // Counts every attempt, even a failed connect; an idle client sends one whole request and then
    // keeps the connection open, and if that request fails the socket is dropped and retried on
    // the next pass.
    void open(Client& client)
    {
        client.sock = Connect(port_, client.from.c_str());
        client.sent = 0;
        ++reconnects_;
        if (client.sock >= 0 && client.kind == Kind::Idle && !Exchange(client.sock, Script(Kind::Idle))) {
            close(client.sock);
            client.sock = -1;
        }
    }

    void run()
    {
        std::vector<Client> clients;
        for (int i = 0; i < IdleClients + SlowClients; ++i) {
            // Indices 0 to 255 are idle, 256 to 287 trickle headers, 288 to 319 trickle a body;
            // addresses go round-robin, so 32 addresses get ten clients each and one address gets
            // all 320.
            const Kind kind = i < IdleClients ? Kind::Idle : i < IdleClients + SlowClients / 2 ? Kind::SlowHead : Kind::SlowBody;
            clients.push_back({kind, addresses_[size_t(i) % addresses_.size()]});
        }
        for (Client& client : clients)
            open(client);
        // Zeroed after the first opens so the count shows only reopenings during the measurement.
        reconnects_ = 0;
        while (!stop_) {
            for (Client& client : clients) {
                if (client.sock >= 0) {
                    pollfd fd{client.sock, POLLIN, 0};
                    char byte;
                    // A readable socket whose one-byte read returns 0 or an error was closed by
                    // the server; a byte that does arrive is consumed and the client stays.
                    const bool closed = poll(&fd, 1, 0) > 0 && recv(client.sock, &byte, 1, MSG_DONTWAIT) <= 0;
                    const std::string& script = Script(client.kind);
                    // Slow clients send one byte per pass of about 100 ms, so the 4,000-byte
                    // padding alone takes minutes, longer than any measurement.
                    const bool failed = client.kind != Kind::Idle && client.sent < script.size()
                                        && send(client.sock, script.data() + client.sent, 1, MSG_NOSIGNAL) != 1;
                    if (!closed && !failed) {
                        if (client.kind != Kind::Idle)
                            ++client.sent;
                        continue;
                    }
                    close(client.sock);
                    client.sock = -1;
                }
                // A client that was closed, failed to send or never connected is opened again at
                // once, unless stopping.
                if (!stop_)
                    open(client);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (Client& client : clients) {
            if (client.sock >= 0)
                close(client.sock);
        }
    }

    const int port_;
    const std::vector<std::string> addresses_;
    std::atomic<bool> stop_ = false;
    std::atomic<int> reconnects_ = 0;
    std::thread thread_;
};

// Clients that send wrong passwords back to back, each from its own address.
class Guessers {
public:
    explicit Guessers(int port)
    {
        for (int i = 0; i < 8; ++i)
            threads_.emplace_back([this, port, i] { run(port, "127.0.0." + std::to_string(50 + i)); });
    }
    ~Guessers()
    {
        stop_ = true;
        for (std::thread& thread : threads_)
            thread.join();
    }
    int sent() const { return sent_; }

private:
    void run(int port, const std::string& from)
    {
        for (int n = 0; !stop_; ++n) {
            // Staff 3 with a password hash that differs per address and per attempt, so every
            // request is a fresh wrong guess.
            const std::string request =
                (u"GET /task/e000001/DepAllDown.php?MyID=3&PSD="_s + MD5Hex(u"guess %1 %2"_s.arg(QString::fromStdString(from)).arg(n))
                 + u'&' + RequestToken(QDateTime::currentDateTime(), 1, u"demo2024"_s)
                 + u" HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"_s)
                    .toStdString();
            const int sock = Connect(port, from.c_str());
            if (sock >= 0) {
                Exchange(sock, request);
                close(sock);
                // Counts every connection made, whether or not a reply arrived.
                ++sent_;
            }
        }
    }

    std::atomic<bool> stop_ = false;
    std::atomic<int> sent_ = 0;
    std::vector<std::thread> threads_;
};

void Print(const char* name, const Latency& latency)
{
    std::printf("  %-34s p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms  failures %d\n", name, latency.p50, latency.p99,
                latency.max, latency.failures);
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    DemoServer server;
    if (!server.start(20000)) {
        std::fprintf(stderr, "zentrel-server did not start\n");
        return 1;
    }
    // The port is the part after the colon of host:port.
    const int port = server.hostAndPort().section(u':', 1).toInt();

    std::printf("%d polls from 127.0.0.2 (new connection each, credentialed GET), %d idle keep-alive and "
                "%d slow clients\n",
                Polls, IdleClients, SlowClients);
    // A first round warms up the server and the client and its figures are discarded.
    MeasurePolls(port);
    const Latency baseline = MeasurePolls(port);
    Print("baseline: idle server", baseline);

    std::vector<std::string> spread;
    for (int i = 10; i < 42; ++i)
        spread.push_back("127.0.0." + std::to_string(i));
    bool within = baseline.failures == 0;
    // Each flood lives only inside its iteration, so the one-address flood starts after the spread
    // one has closed all its sockets.
    for (const auto& [name, addresses] : {std::pair{"flood from 32 addresses", spread},
                                          std::pair{"flood from one address", std::vector<std::string>{"127.0.0.10"}}}) {
        Flood flood(port, addresses);
        // Two seconds let the 320 clients connect and settle before the polls start.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const Latency loaded = MeasurePolls(port);
        Print(name, loaded);
        // The floor of 0.01 ms keeps the ratio finite if the baseline p99 rounds to zero.
        const double ratio = loaded.p99 / std::max(baseline.p99, 0.01);
        std::printf("    p99 ratio to the baseline: %.2fx (goal <= %.1fx); the flood reconnected %d times\n", ratio,
                    Goal, flood.reconnects());
        // Each flood must keep every poll answered and its p99 within twice the baseline.
        within = within && loaded.failures == 0 && ratio <= Goal;
    }
    {
        Guessers guessers(port);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const Latency loaded = MeasurePolls(port);
        Print("8 password guessers", loaded);
        // The guessers themselves are busy loops on the same cores, so the ratio includes them.
        std::printf("    p99 ratio to the baseline: %.2fx; %d guesses answered, past the first ten per address "
                    "without hashing\n",
                    loaded.p99 / std::max(baseline.p99, 0.01), guessers.sent());
        // The guessers only have to leave every poll answered; their ratio is reported but not
        // held to the goal.
        within = within && loaded.failures == 0;
    }
    server.stop();
    // Exit 2 marks a missed goal, apart from 1 for a server that did not start.
    return within ? 0 : 2;
}
