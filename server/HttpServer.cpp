#include "server/HttpServer.h"

#include "server/ClientAddress.h"
#include "server/ConnectionHub.h"
#include "server/Messages.h"
#include "server/RequestLog.h"
#include "server/Site.h"
#include "server/WorkerPool.h"

#include <httplib.h>

#include <QDateTime>

#include <sys/resource.h>
#include <sys/socket.h>

#include <optional>
#include <utility>

namespace {

// The library's accept loop hands each connection over at once: the job it queues only
// passes the socket to the hub.
class HandOver final : public httplib::TaskQueue {
public:
    explicit HandOver(std::function<void()> stop) : stop_(std::move(stop)) {}
    void enqueue(std::function<void()> job) override { job(); }
    void shutdown() override { stop_(); }

private:
    std::function<void()> stop_;
};

// The request in progress, as the handlers and the log note it; the library calls them on
// the connection's thread.
struct Exchange {
    Connection* connection = nullptr;
    QString clientAddress;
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
    in.remoteAddress = currentExchange->clientAddress;
    in.host = Latin1(req.get_header_value("Host"));
    return in;
}

void Fault(httplib::Response& res, const std::exception& e)
{
    Respond(res, HttpReply::Error(Message::ServerFault));
    currentExchange->outcome += QStringLiteral(" (") + QString::fromLocal8Bit(e.what()) + u')';
}

// Replies the library makes itself: a request line too long is, to the client, a
// request too large; anything else it refuses is malformed.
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

// The library prefers brotli at its slowest setting, which costs a large reply about 100 ms of
// a worker's time, and any caller could ask for it on every page; gzip costs a few.
void OfferGzipOnly(httplib::Request& req)
{
    const bool gzip = req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
    req.headers.erase("Accept-Encoding");
    if (gzip)
        req.set_header("Accept-Encoding", "gzip");
}

void Log(const httplib::Request& req, const httplib::Response& res)
{
    WriteRequestLog(RequestLogLine(QDateTime::currentDateTime(), currentExchange->clientAddress,
                                   QByteArrayView(req.target.data(), qsizetype(req.target.size())),
                                   currentExchange->page, res.status, currentExchange->outcome));
}

}  // namespace

class HttpServer::Impl final : public httplib::Server {
public:
    Impl(QString databasePath, HttpLimits limits, QString trustedProxy)
        : limits_(WithinOpenFileLimit(limits)), trustedProxy_(std::move(trustedProxy)),
          pool_(limits_.workers, std::move(databasePath)),
          hub_(limits_, trustedProxy_.toStdString(),
               {[this](std::string_view target) { return bodyLimit(target); },
                [this](std::unique_ptr<Connection> connection) { dispatch(std::move(connection)); }})
    {
        new_task_queue = [this] { return new HandOver([this] { hub_.stop(); }); };
        // The library's default, SO_REUSEPORT, would let a second server bind the same port
        // and take part of the requests; a restart only needs to reuse a lingering address.
        set_socket_options([](socket_t sock) {
            const int on = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        });
        set_keep_alive_max_count(size_t(limits_.requestsPerConnection));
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

    // The library listens with a backlog of 5: a burst of new connections overflows it and
    // each dropped connection attempt waits a second for its retry.
    void deepenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

private:
    // A hub is told of each connection as it is accepted.
    bool process_and_close_socket(socket_t sock) override
    {
        hub_.add(sock);
        return true;
    }

    static HttpLimits WithinOpenFileLimit(HttpLimits limits)
    {
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
            files.rlim_cur = files.rlim_max;
            setrlimit(RLIMIT_NOFILE, &files);
            getrlimit(RLIMIT_NOFILE, &files);
            // Room for the database, the log and the listening socket.
            if (files.rlim_cur != RLIM_INFINITY)
                limits.connections = std::max(16, std::min(limits.connections, int(files.rlim_cur) - 64));
        }
        return limits;
    }

    std::size_t bodyLimit(std::string_view target) const
    {
        const std::size_t mark = target.find('?');
        return std::size_t(site_->bodyLimit(QByteArrayView(target.data(), qsizetype(std::min(mark, target.size())))));
    }

    void dispatch(std::unique_ptr<Connection> connection)
    {
        // std::function needs a copyable job.
        pool_.enqueue([this, raw = connection.release()] {
            std::unique_ptr<Connection> served(raw);
            const bool keepAlive = serveOne(*served);
            hub_.giveBack(std::move(served), keepAlive);
        });
    }

    // The buffered request through the library; true when the connection may stay open.
    bool serveOne(Connection& connection)
    {
        Exchange exchange;
        exchange.connection = &connection;
        exchange.clientAddress = QString::fromStdString(connection.peer());
        currentExchange = &exchange;
        bool closed = false;
        const bool ok = process_request(connection, connection.requestsLeft <= 1 || hub_.stopping(), closed,
                                        [&](httplib::Request& req) {
                                            exchange.clientAddress = ClientAddress(
                                                QString::fromStdString(connection.peer()),
                                                Latin1(req.get_header_value("X-Forwarded-For")), trustedProxy_);
                                            OfferGzipOnly(req);
                                        });
        currentExchange = nullptr;
        return ok && !closed;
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

    // The body is in already: the hub read it, within the target's limit.
    void post(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader)
    {
        const std::optional<Site::PageCall> call = std::exchange(currentExchange->pendingPost, std::nullopt);
        if (!call) {
            CloseAfter(res);
            Respond(res, HttpReply::NotFound());
            return;
        }
        QByteArray body;
        const bool complete = reader([&](const char* data, size_t length) {
            body.append(data, qsizetype(length));
            return true;
        });
        if (!complete) {
            CloseAfter(res);
            Respond(res, HttpReply::Error(Message::IncompleteRequest));
            return;
        }
        try {
            Respond(res, site_->call(*call, PageInput(req, {}, body), WorkerPool::Database()));
        } catch (const std::exception& e) {
            Fault(res, e);
        }
    }

    Site* site_ = nullptr;
    const HttpLimits limits_;
    const QString trustedProxy_;
    WorkerPool pool_;
    ConnectionHub hub_;
};

HttpServer::HttpServer(QString databasePath, HttpLimits limits, QString trustedProxy)
    : impl_(std::make_unique<Impl>(std::move(databasePath), limits, std::move(trustedProxy)))
{
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const QString& host, int port)
{
    const std::string name = host.toStdString();
    const int bound = port == 0 ? impl_->bind_to_any_port(name) : impl_->bind_to_port(name, port) ? port : -1;
    if (bound >= 0)
        impl_->deepenBacklog();
    return bound;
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
