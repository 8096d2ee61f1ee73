#pragma once

// HttpClient over libcurl: TLS verified (peer and host name), connect and total time-outs, the
// answer capped as it streams in, gzip and deflate accepted, redirects followed (at most
// HttpLimits::maxRedirects, the POST kept, never from https to anything else), and a User-Agent
// naming the program. libcurl is bound at run time (dlopen of the SONAME the build saw) at the
// first request: the program starts without it and its TLS stack, and where it is missing each
// request fails as HttpFailure::Unavailable (told once on standard error as well).

#include <string>

#include "platform/HttpClient.h"

namespace sectavel {

class CurlHttpClient : public HttpClient {
public:
    // The SONAME of the libcurl the build saw (e.g. libcurl.so.4).
    static const char* const kDefaultLibrary;

    // libraryName: what is handed to dlopen (tests name one that is missing).
    explicit CurlHttpClient(std::string userAgent, std::string libraryName = kDefaultLibrary);
    HttpResponse post(const HttpPost& request, const HttpLimits& limits, const HttpProgress& progress) override;

private:
    std::string userAgent_;
    std::string libraryName_;
};

}  // namespace sectavel
