#pragma once

// A small HTTP client: one POST, its answer whole in memory up to a cap. The core names what it
// wants of a request here; platform/linux carries the implementation over libcurl (bound at the
// first request).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace sectavel {

// How far a request got when it brought no whole answer.
enum class HttpFailure {
    None,          // an answer came (any status)
    NoConnection,  // no network, the name not found, the connection refused
    TimedOut,      // no connection in the connect time, or no whole answer in the total time
    TooLarge,      // the answer grew past the cap; what came was thrown away
    Truncated,     // the connection closed before the answer was whole
    Insecure,      // the server's certificate could not be verified, or a redirect to another scheme
    Cancelled,     // the progress callback asked to stop
    Unavailable,   // no request can be made here: the HTTP library cannot be loaded
    NotHttp,       // the answer is not HTTP a client can read: no status line (HTTP/0.9), a header too large
    Other,
};

struct HttpLimits {
    std::chrono::milliseconds connectTimeout{20'000};
    std::chrono::milliseconds totalTimeout{300'000};
    std::size_t maxBytes = std::size_t{32} << 20;  // the answer as decoded (after gzip)
    long maxRedirects = 3;
};

struct HttpPost {
    std::string url;
    std::string contentType;
    std::string body;
};

struct HttpResponse {
    HttpFailure failure = HttpFailure::None;
    std::string detail;  // the transport's own words when failure is not None
    long status = 0;     // the final answer's status, after redirects
    std::string body;    // decoded; empty unless failure is None
    std::optional<std::chrono::seconds> retryAfter;  // the final answer's Retry-After, when it has one
};

// Told the bytes of the answer received so far, now and then while a request runs (also while
// it waits); returns false to cancel the request.
using HttpProgress = std::function<bool(std::uint64_t bytesReceived)>;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Never throws for what the network or the server does: the failure says it.
    virtual HttpResponse post(const HttpPost& request, const HttpLimits& limits, const HttpProgress& progress) = 0;
};

}  // namespace sectavel
