/*
 * Adapts one non-blocking client socket to the HTTP library's stream for a worker. Reads come from
 * the request the hub already buffered, never from the socket. Writes go to the socket and wait
 * for room under a deadline that the hub's stop can shorten.
 */
#include "server/Connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

void LocalAddress(int sock, std::string& ip, int& port)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0
        && getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, service, sizeof service,
                       NI_NUMERICHOST | NI_NUMERICSERV)
               == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

}  // namespace

Connection::Connection(int sock, std::string peer, const HttpLimits& limits,
                       const std::atomic<Clock::rep>& writeCutoff)
    : sock_(sock), peer_(std::move(peer)), limits_(limits), writeCutoff_(writeCutoff)
{
}

Connection::~Connection()
{
    ::close(sock_);
}

bool Connection::is_readable() const
{
    // Only bytes up to requestSize count, so the library cannot read into a pipelined request that
    // follows in the buffer.
    return readPos_ < requestSize;
}

bool Connection::is_writable() const
{
    const Clock::time_point cutoff{Clock::duration(writeCutoff_.load())};
    // The wait is bounded once per call: the write limit from now, or the stop cutoff when that
    // comes sooner.
    const Clock::time_point limit = std::min(Clock::now() + limits_.write, cutoff);
    for (;;) {
        const Clock::time_point now = Clock::now();
        // The cutoff is reloaded each round because stop() can pull it in from its far-future
        // start while this waits.
        if (now >= limit || now >= Clock::time_point{Clock::duration(writeCutoff_.load())})
            return false;
        // Short slices, so that a stop that comes meanwhile is noticed.
        const auto slice = std::min<Clock::duration>(limit - now, std::chrono::milliseconds(100));
        pollfd fd{sock_, POLLOUT, 0};
        // Rounded up, so a remainder under a millisecond polls for 1 ms instead of 0 and does not
        // spin.
        const int rc = ::poll(&fd, 1, int(std::chrono::ceil<std::chrono::milliseconds>(slice).count()));
        if (rc > 0)
            return (fd.revents & (POLLERR | POLLHUP)) == 0;
        if (rc < 0 && errno != EINTR)
            return false;
    }
}

ssize_t Connection::read(char* ptr, size_t size)
{
    const size_t n = std::min(size, requestSize - readPos_);
    std::copy_n(received.data() + readPos_, n, ptr);
    readPos_ += n;
    return ssize_t(n);
}

ssize_t Connection::write(const char* ptr, size_t size)
{
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(sock_, ptr + sent, size - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The send buffer is full: wait for room, and on timeout report what went out, or -1
            // when nothing did.
            if (!is_writable())
                return sent > 0 ? ssize_t(sent) : -1;
        } else {
            return sent > 0 ? ssize_t(sent) : -1;
        }
    }
    return ssize_t(sent);
}

void Connection::get_remote_ip_and_port(std::string& ip, int& port) const
{
    ip = peer_;
    port = 0;
}

void Connection::get_local_ip_and_port(std::string& ip, int& port) const
{
    LocalAddress(sock_, ip, port);
}
