#pragma once

#include "server/HttpLimits.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <string>

// One client connection. The hub reads each request into `received` without a worker; a
// worker then serves it through the library, which reads the buffered request through this
// stream and writes the reply straight to the socket.
class Connection final : public httplib::Stream {
public:
    using Clock = std::chrono::steady_clock;

    enum class Phase {
        Idle,     // between requests, or not a byte yet
        Head,     // a request has begun
        Body,     // the head is in; requestSize is known
        Serving,  // a worker has it
        Draining, // refused: our side is shut, what the peer still sends is discarded
    };

    // `writeCutoff` is the time, in Clock ticks, after which writes give up: the server's
    // stop sets it so that a stalled reader cannot hold the stop up.
    Connection(int sock, std::string peer, const HttpLimits& limits, const std::atomic<Clock::rep>& writeCutoff);
    ~Connection() override;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock_; }

    const std::string& peer() const { return peer_; }

    // The worker's view: the current request, read from its start.
    void startServing() { readPos_ = 0; }
    // The request's body is not read: the bytes that follow cannot be taken for the next
    // request.
    void closeAfterResponse() { closing_ = true; }
    bool closing() const { return closing_; }

    Phase phase = Phase::Idle;
    Clock::time_point deadline;
    // Bytes received and not yet served, beginning with the current request.
    std::string received;
    // Head and body of the current request, once the head is in.
    std::size_t requestSize = 0;
    // How far the head has been searched for its end.
    std::size_t headSearched = 0;
    int requestsLeft = 0;
    std::size_t discarded = 0;

private:
    int sock_;
    std::string peer_;
    const HttpLimits& limits_;
    const std::atomic<Clock::rep>& writeCutoff_;
    std::size_t readPos_ = 0;
    bool closing_ = false;
};
