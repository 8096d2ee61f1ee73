// The sentences gpsd passes on reach a drive's recording whole, however long: the test plays
// gpsd's side of the protocol on a loopback socket (a real gpsd passes on only what its NMEA
// lexer takes, so a long line cannot be had from gpsfake), and libgps reads it as from gpsd.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "input/BlockSink.h"
#include "platform/linux/GpsdService.h"

namespace sectavel {
namespace {

using namespace std::chrono_literals;

std::string withChecksum(const std::string& body) {
    unsigned char sum = 0;
    for (const char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

// A one-connection gpsd: waits for the client's WATCH, then sends `reply` and keeps the
// connection open until the end of the test.
class ScriptedGpsd {
public:
    explicit ScriptedGpsd(std::string reply) : reply_(std::move(reply)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback socket");
        port_ = ntohs(address.sin_port);
        server_ = std::thread([this] { serve(); });
    }
    ~ScriptedGpsd() {
        ::shutdown(listener_, SHUT_RDWR);
        if (connection_ >= 0) ::shutdown(connection_, SHUT_RDWR);
        server_.join();
        if (connection_ >= 0) ::close(connection_);
        ::close(listener_);
    }
    ScriptedGpsd(const ScriptedGpsd&) = delete;
    ScriptedGpsd& operator=(const ScriptedGpsd&) = delete;
    int port() const { return port_; }

private:
    void serve() {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        connection_ = fd;
        std::string asked;
        char buffer[512];
        while (asked.find("?WATCH") == std::string::npos || asked.find('\n', asked.find("?WATCH")) == std::string::npos) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return;
            asked.append(buffer, static_cast<std::size_t>(n));
        }
        for (std::size_t sent = 0; sent < reply_.size();) {
            const ssize_t n = ::write(fd, reply_.data() + sent, reply_.size() - sent);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

    std::string reply_;
    int listener_ = -1;
    std::atomic<int> connection_{-1};
    int port_ = 0;
    std::thread server_;
};

TEST(GpsdLongSentence, IsRecordedWholeAsOneLine) {
    // A proprietary sentence of 400 characters and more, then an ordinary one.
    const std::string longSentence = withChecksum("PSTXT,01,01,02," + std::string(400, 'x'));
    const std::string rmc = withChecksum("GPRMC,081500,A,4430.000,N,01118.000,E,54.0,10.0,050126,,,A");
    ASSERT_GT(longSentence.size(), 400u);
    ScriptedGpsd gpsd(
        "{\"class\":\"VERSION\",\"release\":\"3.22\",\"rev\":\"3.22\",\"proto_major\":3,\"proto_minor\":14}\r\n" +
        longSentence + rmc +
        "{\"class\":\"TPV\",\"device\":\"/dev/ttyUSB0\",\"mode\":3,\"time\":\"2026-01-05T08:15:00.000Z\","
        "\"lat\":44.5,\"lon\":11.3,\"speed\":27.8,\"track\":10.0}\r\n");

    struct Lines : BlockSink {
        std::string text;
        void blockRead(std::string_view block) override { text.append(block); }
    } sink;
    GpsdService gps([port = gpsd.port()] { return GpsdAddress{"127.0.0.1", std::to_string(port)}; });
    gps.setNmeaSink(&sink);
    ASSERT_TRUE(gps.LoadGpsLibrary());
    ASSERT_TRUE(gps.OpenGpsDevice());
    std::optional<GpsReading> reading;
    const auto end = std::chrono::steady_clock::now() + 30s;  // a bound for a fault, not a wait
    while (!(reading = gps.ReadGpsPosition()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(reading);
    EXPECT_NEAR(reading->latitude, 44.5, 1e-9);
    EXPECT_TRUE(gps.CloseGpsDevice());
    EXPECT_EQ(sink.text, longSentence + rmc);
}

}  // namespace
}  // namespace sectavel
