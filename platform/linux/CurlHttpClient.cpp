#include "platform/linux/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/NumberText.h"
#include "platform/linux/RuntimeLibrary.h"

#ifndef SECTAVEL_LIBCURL_SONAME
#error "SECTAVEL_LIBCURL_SONAME names the libcurl to load (platform/linux/CMakeLists.txt)"
#endif

namespace sectavel {
namespace {

// The functions of libcurl the client calls, bound at the first request, curl_global_init called
// once on a load that found them all.
struct CurlLibrary {
    explicit CurlLibrary(const std::string& soname) : library(soname, "no gantry updates") {
        global_init = library.function<decltype(&curl_global_init)>("curl_global_init");
        getdate = library.function<decltype(&curl_getdate)>("curl_getdate");
        easy_init = library.function<decltype(&curl_easy_init)>("curl_easy_init");
        easy_cleanup = library.function<decltype(&curl_easy_cleanup)>("curl_easy_cleanup");
        easy_setopt = library.function<decltype(&curl_easy_setopt)>("curl_easy_setopt");
        easy_perform = library.function<decltype(&curl_easy_perform)>("curl_easy_perform");
        easy_getinfo = library.function<decltype(&curl_easy_getinfo)>("curl_easy_getinfo");
        easy_strerror = library.function<decltype(&curl_easy_strerror)>("curl_easy_strerror");
        slist_append = library.function<decltype(&curl_slist_append)>("curl_slist_append");
        slist_free_all = library.function<decltype(&curl_slist_free_all)>("curl_slist_free_all");
        if (library.loaded()) global_init(CURL_GLOBAL_DEFAULT);
    }
    // The library of that name, loaded by the first to ask for it; it stays for the process.
    static const CurlLibrary& named(const std::string& soname) {
        static std::mutex mutex;
        static std::map<std::string, std::unique_ptr<CurlLibrary>> loaded;
        const std::lock_guard lock(mutex);
        std::unique_ptr<CurlLibrary>& entry = loaded[soname];
        if (!entry) entry = std::make_unique<CurlLibrary>(soname);
        return *entry;
    }

    RuntimeLibrary library;
    decltype(&curl_global_init) global_init;
    decltype(&curl_getdate) getdate;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

// A Retry-After value: seconds, or an HTTP date (its distance from now, none when past).
std::optional<std::chrono::seconds> parseRetryAfter(std::string_view value, const CurlLibrary& curl);

struct Transfer {
    const CurlLibrary* curl = nullptr;
    std::string body;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    bool cancelled = false;
    const HttpProgress* progress = nullptr;
    std::optional<std::chrono::seconds> retryAfter;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (n > t.maxBytes - t.body.size()) {
        t.tooLarge = true;
        t.body.clear();
        t.body.shrink_to_fit();
        return 0;  // ends the transfer
    }
    t.body.append(data, n);
    return n;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(prefix[i])) return false;
    }
    return true;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        t.retryAfter.reset();  // a new answer (after a redirect or a 100 Continue)
    } else if (startsWithNoCase(line, "retry-after:")) {
        line.remove_prefix(12);
        t.retryAfter = parseRetryAfter(line, *t.curl);
    }
    return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.progress && *t.progress && !(*t.progress)(t.body.size())) {
        t.cancelled = true;
        return 1;
    }
    return 0;
}

HttpFailure failureOf(CURLcode code, const Transfer& t) {
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) return HttpFailure::TooLarge;
    if (t.cancelled) return HttpFailure::Cancelled;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
        return HttpFailure::NoConnection;
    case CURLE_OPERATION_TIMEDOUT: return HttpFailure::TimedOut;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_OUT_OF_MEMORY:  // what libcurl says of a header past its bound
        return HttpFailure::NotHttp;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2_STREAM:
        return HttpFailure::Truncated;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return HttpFailure::Insecure;
    default: return HttpFailure::Other;
    }
}

std::optional<std::chrono::seconds> parseRetryAfter(std::string_view value, const CurlLibrary& curl) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    if (IsWholeNumberText(value)) {
        const auto seconds = parseWholeNumber(value);
        if (!seconds || *seconds < 0) return std::nullopt;
        return std::chrono::seconds(*seconds);
    }
    const std::string date(value);
    const time_t when = curl.getdate(date.c_str(), nullptr);
    if (when < 0) return std::nullopt;
    const time_t now = std::time(nullptr);
    return std::chrono::seconds(when > now ? when - now : 0);
}

}  // namespace

const char* const CurlHttpClient::kDefaultLibrary = SECTAVEL_LIBCURL_SONAME;

CurlHttpClient::CurlHttpClient(std::string userAgent, std::string libraryName)
    : userAgent_(std::move(userAgent)), libraryName_(std::move(libraryName)) {}

HttpResponse CurlHttpClient::post(const HttpPost& request, const HttpLimits& limits, const HttpProgress& progress) {
    HttpResponse response;
    const CurlLibrary& curl = CurlLibrary::named(libraryName_);
    if (!curl.library.loaded()) {
        response.failure = HttpFailure::Unavailable;
        response.detail = curl.library.problem();
        return response;
    }
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl.easy_init(), curl.easy_cleanup);
    if (!handle) {
        response.failure = HttpFailure::Other;
        response.detail = "libcurl could not start a transfer";
        return response;
    }
    CURL* h = handle.get();
    Transfer t;
    t.curl = &curl;
    t.maxBytes = limits.maxBytes;
    t.progress = &progress;
    char errors[CURL_ERROR_SIZE] = {};

    const std::string contentType = "Content-Type: " + request.contentType;
    curl_slist* headers = curl.slist_append(nullptr, contentType.c_str());
    headers = curl.slist_append(headers, "Expect:");  // no 100-continue round trip
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, curl.slist_free_all);
    // Redirects stay on the scheme's safe side: https only to https.
    const bool secure = startsWithNoCase(request.url, "https:");

    curl.easy_setopt(h, CURLOPT_ERRORBUFFER, errors);
    curl.easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl.easy_setopt(h, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl.easy_setopt(h, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    curl.easy_setopt(h, CURLOPT_POST, 1L);
    curl.easy_setopt(h, CURLOPT_POSTFIELDS, request.body.c_str());
    curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl.easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl.easy_setopt(h, CURLOPT_USERAGENT, userAgent_.c_str());
    curl.easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every encoding this libcurl decodes (gzip, deflate)
    curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
    curl.easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalTimeout.count()));
    curl.easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl.easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl.easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl.easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl.easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl.easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl.easy_setopt(h, CURLOPT_XFERINFODATA, &t);

    const CURLcode code = curl.easy_perform(h);
    curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    response.retryAfter = t.retryAfter;
    if (code == CURLE_OK && !t.tooLarge && !t.cancelled) {
        response.body = std::move(t.body);
        return response;
    }
    response.failure = failureOf(code, t);
    response.detail = errors[0] != '\0' ? std::string(errors) : std::string(curl.easy_strerror(code));
    while (!response.detail.empty() && response.detail.back() == '\n') response.detail.pop_back();
    // An answer without a status line is refused as HTTP/0.9, with the code of a scheme refused.
    if (code == CURLE_UNSUPPORTED_PROTOCOL && response.detail.find("HTTP/0.9") != std::string::npos)
        response.failure = HttpFailure::NotHttp;
    return response;
}

}  // namespace sectavel
