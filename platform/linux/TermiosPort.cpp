#include "platform/linux/TermiosPort.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/linux/PortPaths.h"

namespace sectavel {
namespace {

// The terminal's code for a receiver rate; nothing for any other rate.
std::optional<speed_t> speedCode(unsigned baud) {
    switch (baud) {
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return std::nullopt;
    }
}

bool takesLineSettings(const termios& t, speed_t speed) {
    return cfgetispeed(&t) == speed && cfgetospeed(&t) == speed && (t.c_cflag & CSIZE) == CS8 &&
           (t.c_cflag & (PARENB | CSTOPB)) == 0 && (t.c_lflag & (ICANON | ECHO | ISIG)) == 0;
}

}  // namespace

std::string groupThatMayOpen(unsigned mode, unsigned gid, const std::string& groupName) {
    const unsigned readWrite = S_IRGRP | S_IWGRP;
    if ((mode & readWrite) != readWrite || gid == 0) return {};
    return groupName.empty() ? std::to_string(gid) : groupName;
}

std::string groupThatMayOpen(const std::filesystem::path& device) {
    struct stat info {};
    if (::stat(device.c_str(), &info) != 0) return {};
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    const bool named = getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
                       found->gr_name;
    return groupThatMayOpen(info.st_mode, info.st_gid, named ? found->gr_name : "");
}

TermiosPort::TermiosPort(PortEntriesSource ports)
    : ports_(std::move(ports)), wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TermiosPort::~TermiosPort() {
    close();
    if (wakeFd_ >= 0) (void)::close(wakeFd_);
}

bool TermiosPort::open(unsigned port) {
    denied_.reset();
    const PortEntries entries = ports_ ? ports_() : PortEntries{};
    const auto device = devicePathForPort(port, entries);
    if (!device || !openDevice(*device)) return false;
    fixedSpeed_ = fixedSpeedForPort(port, entries);
    return true;
}

bool TermiosPort::openDevice(const std::filesystem::path& device) {
    close();
    denied_.reset();
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM)
            denied_ = PortAccessDenied{device.string(), groupThatMayOpen(device), std::strerror(error)};
        return false;
    }
    const bool held = isatty(fd) == 1 && flock(fd, LOCK_EX | LOCK_NB) == 0 && ioctl(fd, TIOCEXCL) == 0;
    if (!held) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    device_ = device;
    return true;
}

bool TermiosPort::setQueueSizes(std::size_t, std::size_t) {
    // The kernel's terminal buffers have a fixed size (4 KiB and more), enough for 2048 bytes
    // each way.
    return fd_ >= 0;
}

bool TermiosPort::setLineSettings(unsigned baud) {
    const auto speed = speedCode(baud);
    termios t{};
    if (!speed || fd_ < 0 || tcgetattr(fd_, &t) != 0) return false;
    const cc_t vmin = t.c_cc[VMIN];
    const cc_t vtime = t.c_cc[VTIME];
    cfmakeraw(&t);
    t.c_cc[VMIN] = vmin;  // the read timeouts are a step of their own
    t.c_cc[VTIME] = vtime;
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    t.c_cflag |= CS8 | CREAD | CLOCAL;
    if (cfsetispeed(&t, *speed) != 0 || cfsetospeed(&t, *speed) != 0) return false;
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
    // tcsetattr succeeds when any of the changes was taken: read back what the port holds.
    termios now{};
    return tcgetattr(fd_, &now) == 0 && takesLineSettings(now, *speed);
}

bool TermiosPort::setReadTimeouts() {
    termios t{};
    if (fd_ < 0 || tcgetattr(fd_, &t) != 0) return false;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
    termios now{};
    return tcgetattr(fd_, &now) == 0 && now.c_cc[VMIN] == 0 && now.c_cc[VTIME] == 0;
}

void TermiosPort::raiseDtr() {
    int bits = TIOCM_DTR;
    if (fd_ >= 0) (void)ioctl(fd_, TIOCMBIS, &bits);  // a port without modem lines refuses it
}

void TermiosPort::raiseRts() {
    int bits = TIOCM_RTS;
    if (fd_ >= 0) (void)ioctl(fd_, TIOCMBIS, &bits);
}

void TermiosPort::purge() {
    if (fd_ >= 0) (void)tcflush(fd_, TCIOFLUSH);
}

long TermiosPort::read(char* buffer, std::size_t size) {
    if (fd_ < 0) return -1;
    const ssize_t got = ::read(fd_, buffer, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return -1;
}

bool TermiosPort::present() {
    termios t{};
    return fd_ >= 0 && tcgetattr(fd_, &t) == 0;
}

PortWait TermiosPort::waitForBytes(unsigned timeoutMs) {
    return sleepOnPort(POLLIN, timeoutMs);
}

PortWait TermiosPort::sleepThroughBytes(unsigned timeoutMs) {
    // Asking for no event, the sleep is not ended by the bytes: the terminal wakes its readers for
    // new bytes with a key of POLLIN, which poll() passes on only to those who asked for it. A
    // hang-up and an error are reported whatever is asked.
    return sleepOnPort(0, timeoutMs);
}

PortWait TermiosPort::sleepOnPort(short events, unsigned timeoutMs) {
    if (fd_ < 0 || wakeFd_ < 0) return PortWait::Gone;
    pollfd fds[2] = {{fd_, events, 0}, {wakeFd_, POLLIN, 0}};
    const int timeout = timeoutMs > 60'000 ? 60'000 : static_cast<int>(timeoutMs);
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0) return errno == EINTR || errno == EAGAIN ? PortWait::TimedOut : PortWait::Gone;
    if ((fds[1].revents & POLLIN) != 0) {
        std::uint64_t count = 0;
        (void)::read(wakeFd_, &count, sizeof count);  // taken: the next wait sleeps again
        return PortWait::Woken;
    }
    // A hang-up may come with POLLIN, but a hung-up terminal reads nothing more.
    if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return PortWait::Gone;
    if ((fds[0].revents & POLLIN) != 0) return PortWait::Readable;
    return PortWait::TimedOut;
}

void TermiosPort::wakeWaiter() {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    (void)::write(wakeFd_, &one, sizeof one);  // a full counter is still a wake-up
}

void TermiosPort::close() {
    if (fd_ < 0) return;
    // The exclusive mark belongs to the terminal, not to this descriptor: a pseudo-terminal
    // whose other side stays open would keep refusing opens after we leave.
    (void)ioctl(fd_, TIOCNXCL);
    (void)::close(fd_);  // also drops the lock
    fd_ = -1;
    device_.clear();
    fixedSpeed_.reset();
}

}  // namespace sectavel
