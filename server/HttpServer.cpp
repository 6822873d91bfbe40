#include "server/HttpServer.h"

#include "server/Messages.h"
#include "server/Site.h"
#include "server/Sqlite.h"
#include "wire/WireDate.h"

#include <httplib.h>

#include <QDateTime>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One connection as the library reads and writes it. Unlike the library's own stream it
// bounds the whole header and body read by deadlines, not each read separately, so a
// client trickling one byte at a time cannot hold a worker.
class Connection final : public httplib::Stream {
public:
    Connection(int sock, const HttpLimits& limits) : sock_(sock), limits_(limits) {}

    bool is_readable() const override { return pos_ < end_ || wait(POLLIN, deadline_); }
    bool is_writable() const override { return wait(POLLOUT, Clock::now() + limits_.write); }

    ssize_t read(char* ptr, size_t size) override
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

    ssize_t write(const char* ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t n;
        do {
            n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(&getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(&getsockname, ip, port); }
    socket_t socket() const override { return sock_; }

    // Waits for the first byte of the next request; false when the peer stays silent for
    // `idle`, or the server stops.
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

    void startRequest()
    {
        deadline_ = Clock::now() + limits_.headerRead;
        page.clear();
        outcome.clear();
        pendingPost.reset();
    }
    void startBody() { deadline_ = Clock::now() + limits_.bodyRead; }

    // The request's body is not read: the bytes that follow cannot be taken for the next
    // request.
    void closeAfterResponse() { closing_ = true; }
    bool closing() const { return closing_; }

    // Lets a refused client finish sending (briefly) so that it reads the reply instead
    // of a reset.
    void linger()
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

    // For the request log and the POST handler, which run on this connection's thread.
    QString page;
    QString outcome;
    std::optional<Site::PageCall> pendingPost;

private:
    ssize_t receive(char* ptr, size_t size)
    {
        ssize_t n;
        do {
            n = ::recv(sock_, ptr, size, 0);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    bool wait(short events, Clock::time_point deadline) const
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

    template <class Getter>
    void address(Getter getter, std::string& ip, int& port) const
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        char host[NI_MAXHOST] = {};
        char service[NI_MAXSERV] = {};
        if (getter(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0
            && getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, service, sizeof service,
                           NI_NUMERICHOST | NI_NUMERICSERV)
                   == 0) {
            ip = host;
            port = std::atoi(service);
        }
    }

    int sock_;
    const HttpLimits& limits_;
    Clock::time_point deadline_ = Clock::now();
    char buffer_[4096];
    size_t pos_ = 0;
    size_t end_ = 0;
    bool closing_ = false;
};

thread_local Connection* t_connection = nullptr;

// Each worker keeps one database connection for its whole life.
struct WorkerState {
    const QString* databasePath = nullptr;
    std::unique_ptr<Db> db;
};
thread_local WorkerState* t_worker = nullptr;

Db& WorkerDb()
{
    if (!t_worker->db)
        t_worker->db = Db::Open(*t_worker->databasePath);
    return *t_worker->db;
}

class WorkerPool final : public httplib::TaskQueue {
public:
    WorkerPool(int workers, const QString& databasePath) : databasePath_(databasePath)
    {
        for (int i = 0; i < workers; ++i)
            threads_.emplace_back([this] { run(); });
    }

    void enqueue(std::function<void()> job) override
    {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
    }

    // Jobs already queued still run: they are connections that were accepted.
    void shutdown() override
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

private:
    void run()
    {
        WorkerState state;
        state.databasePath = &databasePath_;
        t_worker = &state;
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty())
                    break;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
        t_worker = nullptr;
    }

    const QString& databasePath_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

QByteArray Latin1(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

void Respond(httplib::Response& res, const HttpReply& reply)
{
    res.status = reply.status;
    res.set_content(reply.body.constData(), size_t(reply.body.size()), reply.contentType.toStdString());
    t_connection->outcome = reply.outcome;
}

// Tells the client too, so that it does not send its next request on this connection.
void CloseAfter(httplib::Response& res)
{
    res.set_header("Connection", "close");
    t_connection->closeAfterResponse();
}

bool HasBody(const httplib::Request& req)
{
    return req.get_header_value<uint64_t>("Content-Length") > 0 || req.has_header("Transfer-Encoding");
}

}  // namespace

class HttpServer::Impl final : public httplib::Server {
public:
    Impl(QString databasePath, HttpLimits limits) : databasePath_(std::move(databasePath)), limits_(limits)
    {
        new_task_queue = [this] { return new WorkerPool(limits_.workers, databasePath_); };
        set_tcp_nodelay(true);
        // The library's default, SO_REUSEPORT, would let a second server bind the same port
        // and take part of the requests; a restart only needs to reuse a lingering address.
        set_socket_options([](socket_t sock) {
            const int on = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        });
        set_keep_alive_timeout(limits_.keepAliveIdle.count());
        set_keep_alive_max_count(size_t(limits_.requestsPerConnection));
        set_read_timeout(limits_.headerRead.count());
        set_write_timeout(limits_.write.count());
        set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return route(req, res); });
        Post(".*", [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
            post(req, res, reader);
        });
        set_error_handler([](const httplib::Request&, httplib::Response& res) { fillError(res); });
        set_logger([](const httplib::Request& req, const httplib::Response& res) { log(req, res); });
    }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        const int on = 1;
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        {
            Connection connection(sock, limits_);
            t_connection = &connection;
            const auto running = [this] { return svr_sock_ != INVALID_SOCKET; };
            for (int left = limits_.requestsPerConnection; left > 0; --left) {
                if (!connection.awaitRequest(left == limits_.requestsPerConnection ? limits_.headerRead
                                                                                   : limits_.keepAliveIdle,
                                             running))
                    break;
                connection.startRequest();
                bool closed = false;
                const bool ok = process_request(connection, left == 1 || !running(), closed, nullptr);
                if (!ok || closed || connection.closing())
                    break;
            }
            t_connection = nullptr;
            if (connection.closing())
                connection.linger();
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return true;
    }

    HandlerResponse route(const httplib::Request& req, httplib::Response& res)
    {
        const bool handled = answer(req, res);
        if (handled && HasBody(req))
            CloseAfter(res);
        return handled ? HandlerResponse::Handled : HandlerResponse::Unhandled;
    }

    // Everything but reading a POST body; false hands the request to post().
    bool answer(const httplib::Request& req, httplib::Response& res)
    {
        const qsizetype mark = qsizetype(req.target.find('?'));
        const QByteArray target = Latin1(req.target);
        const QByteArray path = mark < 0 ? target : target.first(mark);
        const QByteArray query = mark < 0 ? QByteArray() : target.sliced(mark + 1);
        try {
            std::variant<HttpReply, Site::PageCall> opened = site_->open(Latin1(req.method), path, WorkerDb());
            if (const HttpReply* reply = std::get_if<HttpReply>(&opened)) {
                Respond(res, *reply);
                return true;
            }
            if (query.size() > Site::queryLimit()) {
                Respond(res, HttpReply::TooLarge());
                return true;
            }
            const Site::PageCall& call = std::get<Site::PageCall>(opened);
            t_connection->page = QString::fromLatin1(call.spec->name);
            if (req.method == "POST") {
                t_connection->pendingPost = call;
                return false;
            }
            Respond(res, site_->call(call, input(req, query, {}), WorkerDb()));
        } catch (const std::exception& e) {
            fault(res, e);
        }
        return true;
    }

    void post(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader)
    {
        Connection& connection = *t_connection;
        const std::optional<Site::PageCall> call = std::exchange(connection.pendingPost, std::nullopt);
        if (!call) {
            CloseAfter(res);
            Respond(res, HttpReply::NotFound());
            return;
        }
        const qsizetype limit = site_->bodyLimit(*call);
        if (req.get_header_value<uint64_t>("Content-Length") > uint64_t(limit)) {
            CloseAfter(res);
            Respond(res, HttpReply::TooLarge());
            return;
        }
        connection.startBody();
        QByteArray body;
        bool tooLarge = false;
        const bool complete = reader([&](const char* data, size_t length) {
            if (body.size() + qsizetype(length) > limit) {
                tooLarge = true;
                return false;
            }
            body.append(data, qsizetype(length));
            return true;
        });
        if (tooLarge || !complete) {
            CloseAfter(res);
            Respond(res, tooLarge ? HttpReply::TooLarge() : HttpReply::Error(Message::IncompleteRequest));
            return;
        }
        try {
            Respond(res, site_->call(*call, input(req, {}, body), WorkerDb()));
        } catch (const std::exception& e) {
            fault(res, e);
        }
    }

    static Site::Input input(const httplib::Request& req, QByteArrayView query, QByteArrayView body)
    {
        Site::Input in;
        in.query = query;
        in.body = body;
        in.remoteAddress = QString::fromStdString(req.remote_addr);
        in.host = Latin1(req.get_header_value("Host"));
        return in;
    }

    static void fault(httplib::Response& res, const std::exception& e)
    {
        Respond(res, HttpReply::Error(Message::ServerFault));
        t_connection->outcome += QStringLiteral(" (") + QString::fromLocal8Bit(e.what()) + u')';
    }

    // Replies the library makes itself: a request line too long is, to the client, a
    // request too large; anything else it refuses is malformed. Either way the rest of
    // what the peer sent can no longer be read as requests.
    static void fillError(httplib::Response& res)
    {
        if (!res.body.empty())
            return;
        CloseAfter(res);
        if (res.status == 413 || res.status == 414) {
            res.status = 413;
            res.set_content("Request Entity Too Large", "text/plain");
        } else if (res.status == 404) {
            res.set_content("Not Found", "text/plain");
        } else {
            res.set_content("Bad Request", "text/plain");
        }
    }

    static void log(const httplib::Request& req, const httplib::Response& res)
    {
        static std::mutex mutex;
        // The query holds the credentials and the token: only the path is written.
        std::string path = req.target.substr(0, std::min<size_t>(req.target.find('?'), 200));
        // Control bytes would let a request forge log lines or drive the terminal.
        std::replace_if(path.begin(), path.end(), [](char c) { return uchar(c) < 0x20 || c == 0x7f; }, '?');
        QString outcome = t_connection ? t_connection->outcome : QString();
        if (outcome.isEmpty())
            outcome = QString::number(res.status);
        const QString page = t_connection && !t_connection->page.isEmpty() ? t_connection->page : QStringLiteral("-");
        const QByteArray line = (FormatWireDateTime(QDateTime::currentDateTime()) + u' '
                                 + QString::fromStdString(req.remote_addr) + u' ' + QString::fromLatin1(path) + u' '
                                 + page + u' ' + QString::number(res.status) + u' ' + outcome + u'\n')
                                    .toUtf8();
        std::lock_guard lock(mutex);
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }

public:
    Site* site_ = nullptr;

private:
    const QString databasePath_;
    const HttpLimits limits_;
};

HttpServer::HttpServer(QString databasePath, HttpLimits limits)
    : impl_(std::make_unique<Impl>(std::move(databasePath), limits))
{
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const QString& host, int port)
{
    const std::string name = host.toStdString();
    if (port == 0)
        return impl_->bind_to_any_port(name);
    return impl_->bind_to_port(name, port) ? port : -1;
}

bool HttpServer::serve(Site& site)
{
    impl_->site_ = &site;
    return impl_->listen_after_bind();
}

bool HttpServer::running() const
{
    return impl_->is_running();
}

void HttpServer::stop()
{
    impl_->stop();
}
