#pragma once

// HttpClient over libcurl: TLS verified (peer and host name), connect and total time-outs, the
// answer capped as it streams in, gzip and deflate accepted, redirects followed (at most
// HttpLimits::maxRedirects, the POST kept, never from https to anything else), and a User-Agent
// naming the program.

#include <string>

#include "platform/HttpClient.h"

namespace sectavel {

class CurlHttpClient : public HttpClient {
public:
    explicit CurlHttpClient(std::string userAgent);
    HttpResponse post(const HttpPost& request, const HttpLimits& limits, const HttpProgress& progress) override;

private:
    std::string userAgent_;
};

// A Retry-After value: seconds, or an HTTP date (its distance from now, none when past).
std::optional<std::chrono::seconds> parseRetryAfter(std::string_view value);

}  // namespace sectavel
