#include "server/Connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

template <class Getter>
void Address(Getter getter, int sock, std::string& ip, int& port)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (getter(sock, reinterpret_cast<sockaddr*>(&addr), &len) == 0
        && getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, service, sizeof service,
                       NI_NUMERICHOST | NI_NUMERICSERV)
               == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

}  // namespace

bool Connection::is_readable() const
{
    return pos_ < end_ || wait(POLLIN, deadline_);
}

bool Connection::is_writable() const
{
    return wait(POLLOUT, Clock::now() + limits_.write);
}

ssize_t Connection::read(char* ptr, size_t size)
{
    if (pos_ == end_) {
        if (!wait(POLLIN, deadline_))
            return -1;
        // Large body reads skip the buffer.
        if (size >= sizeof buffer_)
            return receive(ptr, size);
        const ssize_t n = receive(buffer_, sizeof buffer_);
        if (n <= 0)
            return n;
        pos_ = 0;
        end_ = size_t(n);
    }
    const size_t n = std::min(size, end_ - pos_);
    std::copy_n(buffer_ + pos_, n, ptr);
    pos_ += n;
    return ssize_t(n);
}

ssize_t Connection::write(const char* ptr, size_t size)
{
    if (!is_writable())
        return -1;
    ssize_t n;
    do {
        n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
}

void Connection::get_remote_ip_and_port(std::string& ip, int& port) const
{
    Address(&getpeername, sock_, ip, port);
}

void Connection::get_local_ip_and_port(std::string& ip, int& port) const
{
    Address(&getsockname, sock_, ip, port);
}

void Connection::linger()
{
    ::shutdown(sock_, SHUT_WR);
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(2);
    size_t discarded = 0;
    while (discarded < 16 * 1024 * 1024 && wait(POLLIN, limit)) {
        const ssize_t n = receive(buffer_, sizeof buffer_);
        if (n <= 0)
            break;
        discarded += size_t(n);
    }
}

ssize_t Connection::receive(char* ptr, size_t size)
{
    ssize_t n;
    do {
        n = ::recv(sock_, ptr, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool Connection::wait(short events, Clock::time_point deadline) const
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fd{sock_, events, 0};
        const int rc = ::poll(&fd, 1, int(std::min<long long>(left.count(), 60'000)));
        if (rc > 0)
            return true;
        if (rc < 0 && errno != EINTR)
            return false;
    }
}
