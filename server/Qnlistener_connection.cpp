#include "server/Qnlistener_connection.h"

#include <poll.h>

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "server/Qnlistener_framing.h"
#include "server/Qnlistener_runtime.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

constexpr std::size_t kReadPiece = 4096;
// After the last answer of a connection that ends, what the caller still
// sends is read and dropped for this long, so a close does not reset the
// connection before the caller has read the answer.
constexpr std::chrono::milliseconds kLinger{2000};
constexpr int kHttp11 = 11;
constexpr int kBadRequest = 400;
constexpr int kPayloadTooLarge = 413;
constexpr int kUnavailable = 503;

// Splits at the first question mark only: "/a?x=1?y" gives "x=1?y".
std::string QueryOf(beast::string_view target) {
    const std::size_t question = target.find('?');
    return question == beast::string_view::npos ? std::string() : std::string(target.substr(question + 1));
}

// A request the parser refused for its form, as opposed to a caller that left.
bool IsMalformed(const error_code& error) {
    // Socket errors and timeouts belong to other categories. The three excluded codes are in the
    // parser's category but mean the data ended early, so no 400 is due.
    return error.category() == http::make_error_code(http::error::bad_method).category() &&
           error != http::error::end_of_stream && error != http::error::partial_message &&
           error != http::error::need_more;
}

// Every operation on the stream, the answer of a request thread included,
// runs on the connection's strand (the stream's executor).
template <class Stream>
class Connection : public ListenerConnection, public std::enable_shared_from_this<Connection<Stream>> {
public:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    template <class... StreamArgs>
    Connection(ListenerRuntime& runtime, std::string remoteIp, StreamArgs&&... streamArgs)
        : runtime_(runtime), stream_(std::forward<StreamArgs>(streamArgs)...), remoteIp_(std::move(remoteIp)) {}
    // End also calls Forget, so the runtime can be told twice about the same connection.
    ~Connection() override { runtime_.Forget(this); }

    void Start() {
        if constexpr (kTls) {
            // The handshake gets a deadline of its own, so a silent caller cannot hold the
            // connection open before its first request.
            Tcp().expires_after(runtime_.Limits().requestDeadline);
            stream_.async_handshake(net::ssl::stream_base::server, [self = this->shared_from_this()](error_code error) {
                if (error) return self->End();
                self->AwaitRequest();
            });
        } else {
            AwaitRequest();
        }
    }

    void Close() override {
        // Posted rather than run directly, because the caller may be on another thread while the
        // stream's handlers are running.
        net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->End(); });
    }

private:
    beast::tcp_stream& Tcp() { return beast::get_lowest_layer(stream_); }

    std::string_view Buffered() const {
        return {static_cast<const char*>(buffer_.data().data()), buffer_.size()};
    }

    // A kept-alive connection may wait for its next request as long as the
    // keep-alive time; bytes already read (pipelining) start it at once.
    void AwaitRequest() {
        if (ended_) return;
        if (buffer_.size() > 0) return ReadHeader();
        Tcp().expires_after(runtime_.Limits().keepAlive);
        // This read only detects the start of a request. Its bytes stay in the buffer, where the
        // header parser picks them up.
        stream_.async_read_some(buffer_.prepare(kReadPiece),
                                [self = this->shared_from_this()](error_code error, std::size_t read) {
                                    if (error) return self->End();
                                    self->buffer_.commit(read);
                                    self->ReadHeader();
                                });
    }

    // From here the request has the request deadline for headers and body.
    void ReadHeader() {
        Tcp().expires_after(runtime_.Limits().requestDeadline);
        scanned_ = 0;
        head_ = false;
        GatherHeader();
    }

    // The header block is read whole before the parser sees it, so that a
    // folded line, which the parser would join silently, can be refused.
    void GatherHeader() {
        const HeaderScan scan = ScanHeaderBlock(Buffered(), scanned_);
        if (scan == HeaderScan::kFolded) return Answer(HttpAnswer{kBadRequest, "", ""}, false);
        if (scan == HeaderScan::kIncomplete && buffer_.size() <= runtime_.Limits().maxHeaderBytes) {
            stream_.async_read_some(buffer_.prepare(kReadPiece),
                                    [self = this->shared_from_this()](error_code error, std::size_t read) {
                                        if (error) return self->End();
                                        self->buffer_.commit(read);
                                        self->GatherHeader();
                                    });
            return;
        }
        ParseHeader();  // whole, or the parser's to refuse
    }

    void ParseHeader() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(runtime_.Limits().maxHeaderBytes));
        parser_->body_limit(runtime_.Limits().maxBodyBytes);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](error_code error, std::size_t) {
                                    if (error) return self->Refuse(error);
                                    self->CheckHeader();
                                });
    }

    void CheckHeader() {
        const auto& request = parser_->get();
        head_ = request.method() == http::verb::head;
        version_ = request.version();
        // Any transfer coding but chunked alone would leave the body to be
        // read as the next request.
        const beast::string_view coding = request[http::field::transfer_encoding];
        if (request.count(http::field::transfer_encoding) > 0 &&
            (request.count(http::field::transfer_encoding) != 1 ||
             !IsChunkedAlone(std::string_view(coding.data(), coding.size())))) {
            return Answer(HttpAnswer{kBadRequest, "", ""}, false);
        }
        const std::size_t size = parser_->chunked() ? runtime_.Limits().maxBodyBytes
                                                    : static_cast<std::size_t>(parser_->content_length().value_or(0));
        std::optional<BodyLease> lease = runtime_.LeaseBody(size);
        if (!lease) return Answer(runtime_.Failure(kUnavailable), false);
        lease_ = std::move(*lease);
        ContinueIfAsked();
    }

    void ContinueIfAsked() {
        if (!beast::iequals(parser_->get()[http::field::expect], "100-continue")) return ReadBody();
        continue_.emplace(http::status::continue_, parser_->get().version());
        http::async_write(stream_, *continue_, [self = this->shared_from_this()](error_code error, std::size_t) {
            self->continue_.reset();
            if (error) return self->End();
            self->ReadBody();
        });
    }

    void ReadBody() {
        http::async_read(stream_, buffer_, *parser_, [self = this->shared_from_this()](error_code error, std::size_t) {
            if (error) return self->Refuse(error);
            self->Serve();
        });
    }

    void Refuse(const error_code& error) {
        // Must be tested before IsMalformed, since body_limit is in the same category and would
        // otherwise be answered with 400. Neither answer keeps the connection alive, because the
        // rest of the refused request may still be unread.
        if (error == http::error::body_limit) return Answer(runtime_.Failure(kPayloadTooLarge), false);
        if (IsMalformed(error)) return Answer(HttpAnswer{kBadRequest, "", ""}, false);
        End();  // the caller left, was too slow, or the listener stops
    }

    void Serve() {
        auto& request = parser_->get();
        HttpExchange exchange;
        exchange.remoteIp = remoteIp_;
        exchange.method = std::string(request.method_string());
        exchange.unparsedParams = QueryOf(request.target());
        exchange.body = std::move(request.body());
        keepAlive_ = request.keep_alive() && ++served_ < runtime_.Limits().maxRequestsPerConnection;
        parser_.reset();
        Tcp().expires_never();
        waiting_ = std::make_shared<WaitingRequest>();
        const bool queued =
            runtime_.Serve(std::move(exchange), std::move(lease_), waiting_, [self = this->shared_from_this()](HttpAnswer answer) {
                net::post(self->stream_.get_executor(), [self, answer = std::move(answer)]() mutable {
                    self->Answer(std::move(answer), self->keepAlive_);
                });
            });
        if (queued) WatchCaller(waiting_);
    }

    // While the request waits for a request thread, a caller that closes its
    // connection abandons it: it is not carried to the core.
    void WatchCaller(const std::shared_ptr<WaitingRequest>& waiting) {
        Tcp().socket().async_wait(net::socket_base::wait_read,
                                  [self = this->shared_from_this(), waiting](error_code error) {
                                      if (error || self->ended_ || self->waiting_ != waiting) return;
                                      if (!self->CallerLeft()) return;  // more bytes: the caller is there
                                      if (!waiting->Abandon()) return;  // a request thread has it
                                      self->runtime_.NoteAbandoned(self->remoteIp_);
                                      self->End();
                                  });
    }

    // Whether the caller has shut its side, whatever it sent before.
    bool CallerLeft() {
        pollfd state{Tcp().socket().native_handle(), POLLIN | POLLRDHUP, 0};
        if (::poll(&state, 1, 0) != 1) return false;
        return (state.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }

    void Answer(HttpAnswer answer, bool keepAlive) {
        if (ended_) return;
        if (waiting_) {
            waiting_.reset();
            error_code ignored;
            Tcp().socket().cancel(ignored);  // the watch for the caller
        }
        lease_ = BodyLease();
        response_.emplace();
        response_->version(version_);
        response_->result(static_cast<unsigned>(answer.status));
        response_->set(http::field::date, HttpDate(std::chrono::system_clock::now()));
        if (!answer.contentType.empty()) response_->set(http::field::content_type, answer.contentType);
        response_->body() = std::move(answer.body);
        response_->keep_alive(keepAlive);
        response_->prepare_payload();
        serializer_.emplace(*response_);
        Tcp().expires_after(runtime_.Limits().writeDeadline);
        auto written = [self = this->shared_from_this(), keepAlive](error_code error, std::size_t) {
            self->serializer_.reset();
            self->response_.reset();
            if (error) return self->End();
            if (keepAlive) return self->AwaitRequest();
            self->Linger();
        };
        // HEAD gets the header of the GET answer, its length included.
        if (head_) {
            http::async_write_header(stream_, *serializer_, std::move(written));
        } else {
            http::async_write(stream_, *serializer_, std::move(written));
        }
    }

    void Linger() {
        // Closing only the sending side tells the caller the answer is complete while its own data
        // can still be received.
        error_code ignored;
        Tcp().socket().shutdown(net::ip::tcp::socket::shutdown_send, ignored);
        // Drop does not renew this, so a caller that keeps sending is still cut off after the
        // linger time.
        Tcp().expires_after(kLinger);
        Drop();
    }

    void Drop() {
        // Reads below any TLS layer, as the bytes are thrown away undecoded.
        Tcp().async_read_some(net::buffer(drain_), [self = this->shared_from_this()](error_code error, std::size_t) {
            if (error) return self->End();
            self->Drop();
        });
    }

    void End() {
        if (ended_) return;
        ended_ = true;
        waiting_.reset();
        lease_ = BodyLease();
        error_code ignored;
        Tcp().socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
        Tcp().close();
        runtime_.Forget(this);
    }

    ListenerRuntime& runtime_;
    Stream stream_;
    const std::string remoteIp_;
    beast::flat_buffer buffer_;
    std::size_t scanned_ = 0;  // of the buffered header block, already looked at
    std::optional<http::request_parser<http::string_body>> parser_;
    BodyLease lease_;  // of the body being read
    std::shared_ptr<WaitingRequest> waiting_;  // the request given to the request threads
    std::optional<http::response<http::empty_body>> continue_;
    std::optional<http::response<http::string_body>> response_;
    std::optional<http::response_serializer<http::string_body>> serializer_;
    char drain_[kReadPiece];
    unsigned version_ = kHttp11;
    bool head_ = false;
    bool keepAlive_ = false;
    bool ended_ = false;
    int served_ = 0;
};

template <class Stream>
void Begin(ListenerRuntime& runtime, const std::shared_ptr<Connection<Stream>>& connection) {
    // If the runtime refuses the connection, no handler holds it, and the socket closes when the
    // caller's pointer goes.
    if (runtime.Remember(connection)) connection->Start();
}

}  // namespace

void StartListenerConnection(ListenerRuntime& runtime, net::ip::tcp::socket socket, std::string remoteIp,
                             net::ssl::context* tls) {
    error_code ignored;
    // Sends small answers at once instead of letting TCP hold them back to be merged. A failure
    // here costs only speed and is ignored.
    socket.set_option(net::ip::tcp::no_delay(true), ignored);
    if (tls != nullptr) {
        Begin(runtime, std::make_shared<Connection<beast::ssl_stream<beast::tcp_stream>>>(runtime, std::move(remoteIp),
                                                                                       std::move(socket), *tls));
    } else {
        Begin(runtime, std::make_shared<Connection<beast::tcp_stream>>(runtime, std::move(remoteIp), std::move(socket)));
    }
}
