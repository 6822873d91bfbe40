/*
 * Runs one epoll thread that owns every open connection not being served. add and giveBack only
 * queue under inboxMutex_ and wake the thread through an eventfd, and takeInbox moves the queues
 * into held_. readFrom buffers bytes, and advance frames the request and hands it to dispatch once
 * it is whole. Bad framing gets a fixed reply from refuse and a drain. Deadlines are swept every
 * 100 ms, and after stop() the loop ends once nothing is held or out with a worker.
 */
#include "server/ConnectionHub.h"

#include "server/ClientAddress.h"
#include "server/HttpReply.h"
#include "server/RequestLog.h"

#include <QDateTime>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

using Clock = Connection::Clock;

constexpr std::size_t ReadChunk = 64 * 1024;
// A refused client may finish sending for this long, so that it reads the reply rather
// than a reset.
constexpr auto DrainTime = std::chrono::seconds(2);
constexpr std::size_t DrainLimit = 16 * 1024 * 1024;
// Writes of requests in flight when the server stops get this long.
constexpr auto StopGrace = std::chrono::milliseconds(1500);

// Numeric host only, with no name lookup; it is empty on failure, and all such sockets then share
// the empty key in perAddress_.
std::string PeerAddress(int sock)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    char host[NI_MAXHOST] = {};
    if (getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0
        || getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return host;
}

struct Refusal {
    int status;
    const char* reason;
    HttpReply reply;
};

// Status line and plain body for each refusing scan result; any status not listed, malformed
// framing included, becomes 400, and 414 reuses the 413 body.
Refusal RefusalFor(RequestHead::Status status)
{
    const auto plain = [](const char* text) {
        HttpReply reply;
        reply.contentType = "text/plain";
        reply.body = text;
        return reply;
    };
    switch (status) {
    case RequestHead::Status::LengthRequired:
        return {411, "Length Required", plain("Length Required")};
    case RequestHead::Status::TooLarge:
        return {413, "Payload Too Large", HttpReply::TooLarge()};
    case RequestHead::Status::UriTooLong:
        return {414, "URI Too Long", HttpReply::TooLarge()};
    default:
        return {400, "Bad Request", plain("Bad Request")};
    }
}

}  // namespace

ConnectionHub::ConnectionHub(HttpLimits limits, std::string trustedProxy, Handlers handlers)
    : limits_(limits), trustedProxy_(std::move(trustedProxy)), handlers_(std::move(handlers)),
      writeCutoff_(Clock::time_point::max().time_since_epoch().count())
{
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    // The eventfd is registered before the thread starts, and its counter stays set until read, so
    // a wake sent before run() reaches epoll_wait is not lost.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wakeFd_;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeFd_, &event);
    thread_ = std::thread([this] { run(); });
}

ConnectionHub::~ConnectionHub()
{
    stop();
    ::close(wakeFd_);
    ::close(epoll_);
}

void ConnectionHub::add(int sock)
{
    {
        std::lock_guard lock(inboxMutex_);
        accepted_.push_back(sock);
    }
    wake();
}

void ConnectionHub::giveBack(std::unique_ptr<Connection> connection, bool keepAlive)
{
    {
        std::lock_guard lock(inboxMutex_);
        returned_.push_back({std::move(connection), keepAlive});
    }
    wake();
}

void ConnectionHub::stop()
{
    if (!thread_.joinable())
        return;
    // Set before stopping_ and the wake, so workers still writing give up within StopGrace while
    // run() waits for serving_ to reach zero.
    writeCutoff_ = (Clock::now() + StopGrace).time_since_epoch().count();
    stopping_ = true;
    wake();
    thread_.join();
}

void ConnectionHub::wake()
{
    const eventfd_t one = 1;
    eventfd_write(wakeFd_, one);
}

void ConnectionHub::run()
{
    epoll_event events[64];
    Clock::time_point nextSweep = Clock::now();
    for (;;) {
        const int n = epoll_wait(epoll_, events, 64, 100);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == wakeFd_) {
                eventfd_t value;
                eventfd_read(wakeFd_, &value);
                continue;
            }
            const auto it = held_.find(fd);
            if (it != held_.end())
                readFrom(*it->second);
        }
        takeInbox();
        const Clock::time_point now = Clock::now();
        if (stopping_) {
            // A request that has not arrived whole was never acknowledged: drop it.
            while (!held_.empty())
                close(held_.begin()->first);
            // Once stopping, each round closes whatever is held, returned connections included;
            // the loop leaves only when no connection is out with a worker.
            if (serving_ == 0)
                break;
        } else if (now >= nextSweep) {
            sweep(now);
            nextSweep = now + std::chrono::milliseconds(100);
        }
    }
    std::lock_guard lock(inboxMutex_);
    for (const int sock : accepted_)
        ::close(sock);
    accepted_.clear();
}

void ConnectionHub::takeInbox()
{
    std::vector<int> accepted;
    std::vector<Returned> returned;
    {
        std::lock_guard lock(inboxMutex_);
        accepted.swap(accepted_);
        returned.swap(returned_);
    }
    for (const int sock : accepted)
        accept(sock);
    for (Returned& back : returned) {
        --serving_;
        Connection& connection = *back.connection;
        const int sock = connection.socket();
        held_.emplace(sock, std::move(back.connection));
        // The body was left unread, so its bytes cannot be told from a next request: stop writing
        // and discard until the drain ends.
        if (connection.closing()) {
            watch(connection);
            drain(connection);
        } else if (!back.keepAlive || stopping_ || --connection.requestsLeft <= 0) {
            close(sock);
        } else {
            // Only the served request is removed; bytes past requestSize begin the next pipelined
            // request.
            connection.received.erase(0, connection.requestSize);
            connection.requestSize = 0;
            connection.phase = Connection::Phase::Idle;
            connection.deadline = Clock::now() + limits_.keepAliveIdle;
            watch(connection);
            // A pipelined request may be here already.
            if (!connection.received.empty())
                advance(connection);
        }
    }
}

void ConnectionHub::accept(int sock)
{
    std::string peer = PeerAddress(sock);
    // The proxy named in trustedProxy_ is exempt from the per-address cap, since all its clients
    // arrive from its address.
    const bool trusted = !trustedProxy_.empty() && peer == trustedProxy_;
    const auto known = perAddress_.find(peer);
    const int count = known == perAddress_.end() ? 0 : known->second;
    // makeRoom is tried last, so an idle connection is evicted only for a socket the other checks
    // would accept.
    if (stopping_ || (!trusted && count >= limits_.connectionsPerAddress) || !makeRoom()) {
        ::close(sock);
        return;
    }
    ++perAddress_[peer];
    fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) | O_NONBLOCK);
    const int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto connection = std::make_unique<Connection>(sock, std::move(peer), limits_, writeCutoff_);
    connection->deadline = Clock::now() + limits_.headerRead;
    connection->requestsLeft = limits_.requestsPerConnection;
    watch(*connection);
    held_.emplace(sock, std::move(connection));
}

bool ConnectionHub::makeRoom()
{
    // Connections with workers count toward the cap but are not in held_, so they can never be
    // evicted.
    if (int(held_.size()) + serving_ < limits_.connections)
        return true;
    // Idle keep-alive connections go first: their clients reconnect when they next ask.
    const auto oldestIdle = std::min_element(held_.begin(), held_.end(), [](const auto& a, const auto& b) {
        const bool aIdle = a.second->phase == Connection::Phase::Idle;
        const bool bIdle = b.second->phase == Connection::Phase::Idle;
        // Idle sorts first, then the earlier deadline: idle connections due in 3 s and 5 s give
        // the 3 s one; with none idle the pick is busy and refused.
        return aIdle != bIdle ? aIdle : a.second->deadline < b.second->deadline;
    });
    if (oldestIdle == held_.end() || oldestIdle->second->phase != Connection::Phase::Idle)
        return false;
    close(oldestIdle->first);
    return true;
}

void ConnectionHub::watch(Connection& connection)
{
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = connection.socket();
    epoll_ctl(epoll_, EPOLL_CTL_ADD, connection.socket(), &event);
}

void ConnectionHub::readFrom(Connection& connection)
{
    char buffer[ReadChunk];
    std::size_t room = ReadChunk;
    // While the body arrives, recv takes no more than the request still lacks, so a pipelined
    // request's bytes stay in the kernel until this one is served.
    if (connection.phase == Connection::Phase::Body)
        room = std::min(room, connection.requestSize - connection.received.size());
    const ssize_t n = ::recv(connection.socket(), buffer, room, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // 0 is the peer's orderly close; other errors also drop the connection and any partial
    // request.
    if (n <= 0) {
        close(connection.socket());
        return;
    }
    if (connection.phase == Connection::Phase::Draining) {
        connection.discarded += std::size_t(n);
        if (connection.discarded > DrainLimit)
            close(connection.socket());
        return;
    }
    if (connection.phase == Connection::Phase::Idle) {
        connection.phase = Connection::Phase::Head;
        connection.deadline = Clock::now() + limits_.headerRead;
    }
    connection.received.append(buffer, std::size_t(n));
    advance(connection);
}

void ConnectionHub::advance(Connection& connection)
{
    if (connection.phase == Connection::Phase::Idle) {
        connection.phase = Connection::Phase::Head;
        connection.deadline = Clock::now() + limits_.headerRead;
    }
    if (connection.phase == Connection::Phase::Head) {
        // Framed once the head has ended or outgrown its limit; until then only the new bytes
        // are searched, so a head trickled a byte at a time costs no more than one sent whole.
        const std::string& received = connection.received;
        // Backs up two bytes so that a terminator split across reads is found: an earlier read
        // ending in \n\r and a next one starting with \n.
        const std::size_t from = connection.headSearched > 2 ? connection.headSearched - 2 : 0;
        const bool ended =
            received.find("\n\r\n", from) != std::string::npos || received.find("\n\n", from) != std::string::npos;
        connection.headSearched = received.size();
        // No full scan runs until a blank line appears or the buffer passes the head limit; past
        // the limit, the scan's status decides.
        if (!ended && received.size() <= HeadLimits{}.head)
            return;
        const RequestHead head = ScanRequestHead(connection.received);
        if (head.status == RequestHead::Status::Incomplete)
            return;
        if (head.status != RequestHead::Status::Complete) {
            refuse(connection, head);
            return;
        }
        // Checked from the head alone, before any body is read, against the limit its target
        // allows.
        if (head.contentLength > handlers_.bodyLimit(head.target)) {
            RequestHead tooLarge = head;
            tooLarge.status = RequestHead::Status::TooLarge;
            refuse(connection, tooLarge);
            return;
        }
        std::size_t headSize = head.headSize;
        if (head.expectLineSize > 0) {
            // The body is asked for here; the library must not answer the Expect again.
            connection.received.erase(head.expectLineStart, head.expectLineSize);
            // The Expect line has just been cut from the buffer, so headSize shrinks by the same
            // amount and requestSize stays exact.
            headSize -= head.expectLineSize;
            // 100 Continue goes out only when the body is not all here yet; a client that already
            // sent it needs none.
            if (connection.received.size() < headSize + head.contentLength) {
                static constexpr char Continue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                ::send(connection.socket(), Continue, sizeof Continue - 1, MSG_NOSIGNAL);
            }
        }
        // A 200-byte head and Content-Length 50 make requestSize 250.
        connection.requestSize = headSize + head.contentLength;
        connection.headSearched = 0;
        connection.phase = Connection::Phase::Body;
        connection.deadline = Clock::now() + limits_.bodyRead;
    }
    if (connection.phase == Connection::Phase::Body && connection.received.size() >= connection.requestSize) {
        const int sock = connection.socket();
        // Taken off epoll before the hand-off: until giveBack, the worker alone uses the socket
        // and the hub must not read from it.
        epoll_ctl(epoll_, EPOLL_CTL_DEL, sock, nullptr);
        connection.phase = Connection::Phase::Serving;
        connection.startServing();
        std::unique_ptr<Connection> served = std::move(held_.at(sock));
        held_.erase(sock);
        ++serving_;
        handlers_.dispatch(std::move(served));
    }
}

void ConnectionHub::refuse(Connection& connection, const RequestHead& head)
{
    const Refusal refusal = RefusalFor(head.status);
    // Written here, not through the library, as no worker takes a refused request; the reply
    // always asks the client to close.
    const std::string text = "HTTP/1.1 " + std::to_string(refusal.status) + ' ' + refusal.reason
                             + "\r\nContent-Type: " + refusal.reply.contentType.toStdString()
                             + "\r\nContent-Length: " + std::to_string(refusal.reply.body.size())
                             + "\r\nConnection: close\r\n\r\n" + refusal.reply.body.toStdString();
    ::send(connection.socket(), text.data(), text.size(), MSG_NOSIGNAL);
    const QString address = ClientAddress(QString::fromStdString(connection.peer()),
                                          QByteArrayView(head.forwardedFor.data(), qsizetype(head.forwardedFor.size())),
                                          QString::fromStdString(trustedProxy_));
    WriteRequestLog(RequestLogLine(QDateTime::currentDateTime(), address,
                                   QByteArrayView(head.target.data(), qsizetype(head.target.size())), QString(),
                                   refusal.status, QString()));
    drain(connection);
}

void ConnectionHub::drain(Connection& connection)
{
    ::shutdown(connection.socket(), SHUT_WR);
    // Shutting only the write side lets the client read the whole reply and keep sending. Its
    // bytes are then read and discarded until DrainTime or DrainLimit, so it is not reset while
    // data is unread.
    connection.phase = Connection::Phase::Draining;
    connection.received.clear();
    connection.received.shrink_to_fit();
    connection.deadline = Clock::now() + DrainTime;
}

void ConnectionHub::sweep(Clock::time_point now)
{
    std::vector<int> expired;
    for (const auto& [sock, connection] : held_) {
        if (now >= connection->deadline)
            expired.push_back(sock);
    }
    // Closed after the scan, because close erases from held_ and would invalidate the loop's
    // iterator.
    for (const int sock : expired)
        close(sock);
}

void ConnectionHub::close(int sock)
{
    const auto it = held_.find(sock);
    if (it == held_.end())
        return;
    epoll_ctl(epoll_, EPOLL_CTL_DEL, sock, nullptr);
    const auto count = perAddress_.find(it->second->peer());
    if (count != perAddress_.end() && --count->second <= 0)
        perAddress_.erase(count);
    held_.erase(it);
}
