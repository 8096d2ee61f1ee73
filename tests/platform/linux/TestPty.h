#pragma once

// A pseudo-terminal for the serial tests: the code under test opens the slave side by its path,
// the test writes to the master side as a receiver would. The slave keeps the terminal's own
// default settings (echo, line editing) until the code under test sets it up.

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sectavel::testing {

class TestPty {
public:
    TestPty() {
        std::array<char, 256> name{};
        if (openpty(&master_, &slave_, name.data(), nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
        slavePath_ = name.data();
    }
    ~TestPty() {
        hangUp();
        if (slave_ >= 0) ::close(slave_);
    }
    TestPty(const TestPty&) = delete;
    TestPty& operator=(const TestPty&) = delete;

    const std::filesystem::path& slavePath() const { return slavePath_; }
    int master() const { return master_; }
    int slave() const { return slave_; }

    // Writes everything (the master side blocks while the terminal's buffer is full).
    void write(std::string_view bytes) const {
        while (!bytes.empty()) {
            const ssize_t n = ::write(master_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("write to the pseudo-terminal failed");
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // The far side goes away: the slave hangs up, as a receiver pulled out.
    void hangUp() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::filesystem::path slavePath_;
};

// settings.ini in `folder` mapping COM port `number` to `device`, its rate fixed when `baud` is
// given.
inline std::filesystem::path writePortsSection(const std::filesystem::path& folder, unsigned number,
                                               const std::filesystem::path& device, unsigned baud = 0) {
    const auto file = folder / "settings.ini";
    std::ofstream out(file);
    out << "[settaggi]\nvelmax=130\n[ports]\n" << number << "=" << device.string() << "\n";
    if (baud != 0) out << number << ".baud=" << baud << "\n";
    return file;
}

}  // namespace sectavel::testing
