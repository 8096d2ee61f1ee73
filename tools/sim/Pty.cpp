#include "tools/sim/Pty.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <thread>

namespace sectavel::sim {

Pty::Pty() {
    std::array<char, 256> name{};
    if (openpty(&master_, &slave_, name.data(), nullptr, nullptr) != 0)
        throw std::system_error(errno, std::generic_category(), "openpty");
    slavePath_ = name.data();
    termios t{};
    if (tcgetattr(slave_, &t) == 0) {
        cfmakeraw(&t);
        cfsetispeed(&t, B9600);
        cfsetospeed(&t, B9600);
        (void)tcsetattr(slave_, TCSANOW, &t);
    }
    const int flags = fcntl(master_, F_GETFL);
    if (flags >= 0) (void)fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    (void)fcntl(master_, F_SETFD, FD_CLOEXEC);
    (void)fcntl(slave_, F_SETFD, FD_CLOEXEC);
}

Pty::~Pty() {
    hangUp();
    if (slave_ >= 0) ::close(slave_);
}

void Pty::hangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void Pty::drainInput() {
    if (master_ < 0) return;
    std::array<char, 256> sink{};
    while (::read(master_, sink.data(), sink.size()) > 0) {
    }
}

bool Pty::waitUntilTaken(std::chrono::steady_clock::duration bound) const {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + bound;
    for (;;) {
        int queued = 0;
        if (slave_ < 0 || ::ioctl(slave_, FIONREAD, &queued) != 0 || queued <= 0) return true;
        if (steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(milliseconds(10));
    }
}

std::chrono::steady_clock::duration lineTime(std::size_t bytes, unsigned baud) {
    using namespace std::chrono;
    return duration_cast<steady_clock::duration>(duration<double>(static_cast<double>(bytes) * 10.0 / baud));
}

WriteResult writePaced(int fd, std::string_view bytes, unsigned baud, std::chrono::steady_clock::time_point start) {
    WriteResult result;
    if (baud == 0) baud = 9600;
    const std::size_t piece = std::max<std::size_t>(1, baud / 1000);  // about 10 ms of line time
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const std::size_t n = std::min(piece, bytes.size() - sent);
        // A byte can be written once its time on the line has begun.
        std::this_thread::sleep_until(start + lineTime(sent, baud));
        ssize_t w = 0;
        do {
            w = ::write(fd, bytes.data() + sent, n);
        } while (w < 0 && errno == EINTR);
        if (w > 0) {
            result.written += static_cast<std::size_t>(w);
            if (static_cast<std::size_t>(w) < n) result.dropped += n - static_cast<std::size_t>(w);
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            result.dropped += n;
        } else {
            result.failed = true;
            return result;
        }
        sent += n;
    }
    std::this_thread::sleep_until(start + lineTime(bytes.size(), baud));
    return result;
}

}  // namespace sectavel::sim
