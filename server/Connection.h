#pragma once

#include "server/HttpLimits.h"

#include <httplib.h>

#include <poll.h>

#include <algorithm>
#include <chrono>

// One connection as the library reads and writes it. Unlike the library's own stream it
// bounds the whole header and body read by deadlines, not each read separately, so a
// client trickling one byte at a time cannot hold a worker.
class Connection final : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    Connection(int sock, const HttpLimits& limits) : sock_(sock), limits_(limits) {}

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock_; }

    // Waits for the first byte of the next request; false when the peer stays silent for
    // `idle`, or running() turns false.
    template <class Running>
    bool awaitRequest(Clock::duration idle, Running running)
    {
        const Clock::time_point limit = Clock::now() + idle;
        while (running()) {
            if (pos_ < end_)
                return true;
            const Clock::time_point now = Clock::now();
            if (now >= limit)
                return false;
            if (wait(POLLIN, std::min(limit, now + std::chrono::milliseconds(100))))
                return true;
        }
        return false;
    }

    // Starts the header deadline.
    void startRequest() { deadline_ = Clock::now() + limits_.headerRead; }
    void startBody() { deadline_ = Clock::now() + limits_.bodyRead; }

    // The request's body is not read: the bytes that follow cannot be taken for the next
    // request.
    void closeAfterResponse() { closing_ = true; }
    bool closing() const { return closing_; }

    // Lets a refused client finish sending (briefly) so that it reads the reply instead
    // of a reset.
    void linger();

private:
    ssize_t receive(char* ptr, size_t size);
    bool wait(short events, Clock::time_point deadline) const;

    int sock_;
    const HttpLimits& limits_;
    Clock::time_point deadline_ = Clock::now();
    char buffer_[4096];
    size_t pos_ = 0;
    size_t end_ = 0;
    bool closing_ = false;
};
