#include "server/HttpServer.h"

#include "server/Connection.h"
#include "server/Messages.h"
#include "server/RequestLog.h"
#include "server/Site.h"
#include "server/WorkerPool.h"

#include <httplib.h>

#include <QDateTime>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <utility>

namespace {

// The library's queue of accepted connections, served by the worker pool.
class PoolQueue final : public httplib::TaskQueue {
public:
    PoolQueue(int workers, const QString& databasePath) : pool_(workers, databasePath) {}
    void enqueue(std::function<void()> job) override { pool_.enqueue(std::move(job)); }
    void shutdown() override { pool_.shutdown(); }

private:
    WorkerPool pool_;
};

// The request in progress, as the handlers and the log note it; the library calls them on
// the connection's thread.
struct Exchange {
    Connection* connection = nullptr;
    QString page;
    QString outcome;
    std::optional<Site::PageCall> pendingPost;
};
thread_local Exchange* currentExchange = nullptr;

QByteArray Latin1(const std::string& text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

void Fill(httplib::Response& res, const HttpReply& reply)
{
    res.status = reply.status;
    res.set_content(reply.body.constData(), size_t(reply.body.size()), reply.contentType.toStdString());
}

void Respond(httplib::Response& res, const HttpReply& reply)
{
    Fill(res, reply);
    currentExchange->outcome = reply.outcome;
}

// Tells the client too, so that it does not send its next request on this connection.
void CloseAfter(httplib::Response& res)
{
    res.set_header("Connection", "close");
    currentExchange->connection->closeAfterResponse();
}

bool HasBody(const httplib::Request& req)
{
    return req.get_header_value<uint64_t>("Content-Length") > 0 || req.has_header("Transfer-Encoding");
}

Site::Input PageInput(const httplib::Request& req, QByteArrayView query, QByteArrayView body)
{
    Site::Input in;
    in.query = query;
    in.body = body;
    in.remoteAddress = QString::fromStdString(req.remote_addr);
    in.host = Latin1(req.get_header_value("Host"));
    return in;
}

void Fault(httplib::Response& res, const std::exception& e)
{
    Respond(res, HttpReply::Error(Message::ServerFault));
    currentExchange->outcome += QStringLiteral(" (") + QString::fromLocal8Bit(e.what()) + u')';
}

// Replies the library makes itself: a request line too long is, to the client, a
// request too large; anything else it refuses is malformed. Either way the rest of
// what the peer sent can no longer be read as requests.
void FillError(httplib::Response& res)
{
    if (!res.body.empty())
        return;
    CloseAfter(res);
    if (res.status == 413 || res.status == 414)
        Fill(res, HttpReply::TooLarge());
    else if (res.status == 404)
        Fill(res, HttpReply::NotFound());
    else
        res.set_content("Bad Request", "text/plain");
}

void Log(const httplib::Request& req, const httplib::Response& res)
{
    WriteRequestLog(RequestLogLine(QDateTime::currentDateTime(), QString::fromStdString(req.remote_addr),
                                   QByteArrayView(req.target.data(), qsizetype(req.target.size())),
                                   currentExchange->page, res.status, currentExchange->outcome));
}

}  // namespace

class HttpServer::Impl final : public httplib::Server {
public:
    Impl(QString databasePath, HttpLimits limits) : databasePath_(std::move(databasePath)), limits_(limits)
    {
        new_task_queue = [this] { return new PoolQueue(limits_.workers, databasePath_); };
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
        set_error_handler([](const httplib::Request&, httplib::Response& res) { FillError(res); });
        set_logger(&Log);
    }

    bool serve(Site& site)
    {
        site_ = &site;
        return listen_after_bind();
    }

private:
    // The accept loop hands each connection to a worker, which serves its requests here.
    bool process_and_close_socket(socket_t sock) override
    {
        const int on = 1;
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        {
            Connection connection(sock, limits_);
            const auto running = [this] { return svr_sock_ != INVALID_SOCKET; };
            for (int left = limits_.requestsPerConnection; left > 0; --left) {
                if (!connection.awaitRequest(left == limits_.requestsPerConnection ? limits_.headerRead
                                                                                   : limits_.keepAliveIdle,
                                             running))
                    break;
                connection.startRequest();
                Exchange exchange;
                exchange.connection = &connection;
                currentExchange = &exchange;
                bool closed = false;
                const bool ok = process_request(connection, left == 1 || !running(), closed, nullptr);
                currentExchange = nullptr;
                if (!ok || closed || connection.closing())
                    break;
            }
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
            std::variant<HttpReply, Site::PageCall> opened =
                site_->open(Latin1(req.method), path, WorkerPool::Database());
            if (const HttpReply* reply = std::get_if<HttpReply>(&opened)) {
                Respond(res, *reply);
                return true;
            }
            if (query.size() > Site::QueryLimit()) {
                Respond(res, HttpReply::TooLarge());
                return true;
            }
            const Site::PageCall& call = std::get<Site::PageCall>(opened);
            currentExchange->page = QString::fromLatin1(call.spec->name);
            if (req.method == "POST") {
                currentExchange->pendingPost = call;
                return false;
            }
            Respond(res, site_->call(call, PageInput(req, query, {}), WorkerPool::Database()));
        } catch (const std::exception& e) {
            Fault(res, e);
        }
        return true;
    }

    void post(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader)
    {
        const std::optional<Site::PageCall> call = std::exchange(currentExchange->pendingPost, std::nullopt);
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
        currentExchange->connection->startBody();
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
            Respond(res, site_->call(*call, PageInput(req, {}, body), WorkerPool::Database()));
        } catch (const std::exception& e) {
            Fault(res, e);
        }
    }

    Site* site_ = nullptr;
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
    return impl_->serve(site);
}

bool HttpServer::running() const
{
    return impl_->is_running();
}

void HttpServer::stop()
{
    impl_->stop();
}
