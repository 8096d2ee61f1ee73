#include "platform/linux/GpsdService.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gps.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/TrimText.h"
#include "input/Hdop.h"

#ifndef SECTAVEL_LIBGPS_SONAME
#error "SECTAVEL_LIBGPS_SONAME must name the libgps to load (set by platform/linux/Gpsd.cmake)"
#endif

#if GPSD_API_MAJOR_VERSION < 7
#error "gpsd client API 7 or later is needed (gps_read with a message buffer)"
#endif

namespace sectavel {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto kMaxFixAge = std::chrono::seconds(10);
// A connection gpsd dropped is tried again this often while the source runs.
constexpr auto kReconnectInterval = std::chrono::seconds(3);
// Reports read in one poll at most: bounds the time a poll can take after the window thread has
// been kept busy; what is left is read by the next poll.
constexpr int kMaxReportsPerPoll = 10000;
// Room for the text of one report: more than the longest line libgps keeps.
constexpr std::size_t kMessageBytes = 16384;

// The entries as the header declares them (only their types are taken from it: nothing links
// against libgps).
using GpsOpenFn = decltype(&::gps_open);
using GpsStreamFn = decltype(&::gps_stream);
using GpsWaitingFn = decltype(&::gps_waiting);
using GpsReadFn = decltype(&::gps_read);
using GpsCloseFn = decltype(&::gps_close);

// libgps writes its commands with write(2); if gpsd has gone away meanwhile that raises SIGPIPE,
// whose default action would end the program. The signal is held back for the duration of a call
// and a SIGPIPE the call raised is taken off the thread again.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &previous_);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeHeld() {
        if (!wasPending_) {
            sigset_t pending;
            sigpending(&pending);
            if (sigismember(&pending, SIGPIPE) == 1) {
                sigset_t pipe;
                sigemptyset(&pipe);
                sigaddset(&pipe, SIGPIPE);
                const timespec none{};
                sigtimedwait(&pipe, nullptr, &none);
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t previous_{};
    bool wasPending_ = false;
};

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool isLocalHost(const std::string& host) {
    const std::string h = lowered(host);
    return h == "localhost" || h == "localhost.localdomain" || h == "ip6-localhost" ||
           h.rfind("127.", 0) == 0 || h == "::1" || h == "[::1]";
}

// START_DAEMON="false" (or 'false', or false) in the shell-style defaults file; the last
// assignment counts, as when the shell reads it.
bool startDaemonSwitchedOff(const std::filesystem::path& defaultsFile) {
    std::ifstream in(defaultsFile);
    if (!in) return false;
    std::optional<std::string> value;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text = trimWhiteSpace(line);
        if (text.starts_with("export ")) text = trimWhiteSpace(text.substr(7));
        if (!text.starts_with("START_DAEMON=")) continue;
        std::string_view v = trimWhiteSpace(text.substr(std::strlen("START_DAEMON=")));
        const auto comment = v.find(" #");
        if (comment != std::string_view::npos) v = trimWhiteSpace(v.substr(0, comment));
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        value = lowered(std::string(trimWhiteSpace(v)));
    }
    return value && *value == "false";
}

// The folders systemd reads unit files and their enablement links from, most local first.
const char* const kUnitFolders[] = {"etc/systemd/system", "run/systemd/system", "usr/lib/systemd/system",
                                    "lib/systemd/system"};

bool unitInstalled(const std::filesystem::path& root, const std::string& unit) {
    std::error_code ec;
    for (const char* folder : kUnitFolders)
        if (std::filesystem::exists(std::filesystem::symlink_status(root / folder / unit, ec))) return true;
    return false;
}

bool unitMasked(const std::filesystem::path& root, const std::string& unit) {
    std::error_code ec;
    for (const char* folder : {"etc/systemd/system", "run/systemd/system"}) {
        const std::filesystem::path link = root / folder / unit;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(link, ec))) continue;
        if (std::filesystem::read_symlink(link, ec) == "/dev/null") return true;
    }
    return false;
}

// Enabled: a link to the unit in some target's .wants or .requires folder.
bool unitEnabled(const std::filesystem::path& root, const std::string& unit) {
    std::error_code ec;
    for (const char* folder : kUnitFolders) {
        const std::filesystem::path dir = root / folder;
        if (!std::filesystem::is_directory(dir, ec)) continue;
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const bool dependencyFolder = name.ends_with(".wants") || name.ends_with(".requires");
            if (!dependencyFolder) continue;
            std::error_code inner;
            if (std::filesystem::exists(std::filesystem::symlink_status(it->path() / unit, inner)))
                return true;
        }
    }
    return false;
}

// Under systemd: the service is masked, or neither it nor its socket is enabled (an unmasked
// socket starts the service on the first connection).
bool systemdUnitSwitchedOff(const std::filesystem::path& root) {
    std::error_code ec;
    if (!std::filesystem::is_directory(root / "run/systemd/system", ec)) return false;  // systemd not running
    if (!unitInstalled(root, "gpsd.service")) return false;  // gpsd is not a systemd service here
    if (unitMasked(root, "gpsd.service")) return true;
    const bool serviceOn = unitEnabled(root, "gpsd.service");
    const bool socketOn = unitEnabled(root, "gpsd.socket") && !unitMasked(root, "gpsd.socket");
    return !serviceOn && !socketOn;
}

struct HeldFix {
    double latitude, longitude, speedMps, track;
    double hdopFromError;  // the HDOP the fix's own error estimate gives; NaN when it has none
    SteadyClock::time_point arrived;
};

double errorEstimateOf(const gps_fix_t& fix) {
#if GPSD_API_MAJOR_VERSION >= 9
    return fix.eph;
#else
    (void)fix;
    return std::numeric_limits<double>::quiet_NaN();
#endif
}

}  // namespace

double hdopFromErrorEstimate(double eph, double epx, double epy) {
    double horizontal = eph;
    if (!(std::isfinite(horizontal) && horizontal > 0.0) && std::isfinite(epx) && std::isfinite(epy))
        horizontal = std::hypot(epx, epy);
    if (!(std::isfinite(horizontal) && horizontal > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    return horizontal / kHorizontalUereMetres;
}

struct GpsdService::Impl {
    GpsdAddressSource addressSource;
    std::string libraryName;
    std::filesystem::path systemRoot;

    void* library = nullptr;
    GpsOpenFn gpsOpen = nullptr;
    GpsStreamFn gpsStream = nullptr;
    GpsWaitingFn gpsWaiting = nullptr;
    GpsReadFn gpsRead = nullptr;
    GpsCloseFn gpsClose = nullptr;

    BlockSink* nmeaSink = nullptr;      // the sentences gpsd passes on go here, when set
    std::vector<char> messageBuffer = std::vector<char>(kMessageBytes);  // the text of the report read last
    std::unique_ptr<gps_data_t> data;  // set while a connection is open; large, so on the heap
    bool deviceOpen = false;           // between OpenGpsDevice and CloseGpsDevice
    bool connectionLost = false;       // gpsd dropped the connection; tried again every few seconds
    SteadyClock::time_point lastAttempt{};
    std::optional<HeldFix> newest;
    double hdop = std::numeric_limits<double>::quiet_NaN();  // from gpsd's satellite view

    // The address to use now: what the source gives, blanks trimmed; an empty host or port is
    // gpsd's own default.
    GpsdAddress readAddress() const {
        GpsdAddress address;
        try {
            if (addressSource) address = addressSource();
        } catch (const std::exception&) {
            // an address that cannot be read leaves the defaults
        }
        address.host = std::string(trimWhiteSpace(address.host));
        address.port = std::string(trimWhiteSpace(address.port));
        if (address.host.empty()) address.host = "localhost";
        if (address.port.empty()) address.port = DEFAULT_GPSD_PORT;
        return address;
    }

    bool entriesFound() const { return gpsOpen && gpsStream && gpsWaiting && gpsRead && gpsClose; }

    template <typename Fn>
    Fn entry(const char* name) {
        return reinterpret_cast<Fn>(dlsym(library, name));
    }

    void forgetReadings() {
        connectionLost = false;
        newest.reset();
        hdop = std::numeric_limits<double>::quiet_NaN();
    }

    // Reads every report that is waiting, without blocking. False when the connection is gone.
    bool drain() {
        // Only the class of a report is looked at in its text (the rest is unpacked by libgps), or
        // a whole line for the sink: the message holds any line libgps keeps (its own buffer is
        // 8 KiB), so a sentence is recorded whole however long a receiver makes it; one that
        // still fills the message is cut, and is left out rather than recorded cut.
        char* const message = messageBuffer.data();
        const std::size_t size = messageBuffer.size();
        for (int n = 0; n < kMaxReportsPerPoll; ++n) {
            if (!gpsWaiting(data.get(), 0)) break;
            message[0] = '\0';
            const int got = gpsRead(data.get(), message, static_cast<int>(size));
            if (got < 0) return false;
            if (got == 0) break;  // only part of a report has come; the rest comes with the next poll
            if (nmeaSink && (message[0] == '$' || message[0] == '!')) {
                const std::size_t length = ::strnlen(message, size);
                if (length + 1 >= size) continue;
                std::string_view sentence(message, length);
                while (!sentence.empty() && (sentence.back() == '\n' || sentence.back() == '\r'))
                    sentence.remove_suffix(1);
                nmeaSink->blockRead(std::string(sentence) + "\r\n");
                continue;
            }
            const double h = data->dop.hdop;
            if (std::isfinite(h) && h > 0.0) hdop = h;
            if (std::strncmp(message, "{\"class\":\"TPV\"", 14) != 0) continue;
            const gps_fix_t& fix = data->fix;
            const bool position = fix.mode >= MODE_2D && std::isfinite(fix.latitude) &&
                                  std::isfinite(fix.longitude) && std::fabs(fix.latitude) <= 90.0 &&
                                  std::fabs(fix.longitude) <= 180.0;
            if (position)
                newest = HeldFix{fix.latitude, fix.longitude, fix.speed, fix.track,
                                 hdopFromErrorEstimate(errorEstimateOf(fix), fix.epx, fix.epy), SteadyClock::now()};
        }
        return true;
    }

    // Connects to gpsd at the address and starts the watch; false when gpsd cannot be reached.
    bool connect(const GpsdAddress& address) {
        auto fresh = std::make_unique<gps_data_t>();
        if (gpsOpen(address.host.c_str(), address.port.c_str(), fresh.get()) != 0) return false;
        // Reads must never wait for gpsd: with the socket non-blocking a partial report makes
        // gps_read return 0 instead of blocking the window thread.
        const int flags = fcntl(fresh->gps_fd, F_GETFL);
        bool ready = flags >= 0 && fcntl(fresh->gps_fd, F_SETFL, flags | O_NONBLOCK) == 0;
        {
            SigpipeHeld held;
            const unsigned watch = WATCH_ENABLE | WATCH_JSON | (nmeaSink ? WATCH_NMEA : 0u);
            if (ready) ready = gpsStream(fresh.get(), watch, nullptr) == 0;
            if (!ready) gpsClose(fresh.get());
        }
        if (!ready) return false;
        data = std::move(fresh);
        return true;
    }

    // Lets go of the connection; a dead peer needs no goodbye. False when libgps reports a
    // failure.
    bool disconnect() {
        if (!data) return true;
        int status = 0;
        {
            SigpipeHeld held;
            if (!connectionLost) gpsStream(data.get(), WATCH_DISABLE, nullptr);
            status = gpsClose(data.get());
        }
        data.reset();
        return status == 0;
    }

    bool close() {
        const bool closed = disconnect();
        deviceOpen = false;
        forgetReadings();
        return closed;
    }

    // While the device is open and gpsd has gone away: connects again, at most once every few
    // seconds and without a word to the user; a fix comes with the next poll once gpsd is back.
    void reconnectWhenDue() {
        const auto now = SteadyClock::now();
        if (now - lastAttempt < kReconnectInterval) return;
        lastAttempt = now;
        disconnect();
        if (connect(readAddress())) connectionLost = false;
    }
};

GpsdService::GpsdService(GpsdAddressSource address, std::string libraryName, std::filesystem::path systemRoot)
    : impl_(std::make_unique<Impl>()) {
    impl_->addressSource = std::move(address);
    impl_->libraryName = std::move(libraryName);
    impl_->systemRoot = std::move(systemRoot);
}

GpsdService::~GpsdService() {
    if (impl_->library) {
        if (impl_->deviceOpen && impl_->gpsClose) impl_->close();
        dlclose(impl_->library);
    }
}

std::string GpsdService::defaultLibraryName() {
    return SECTAVEL_LIBGPS_SONAME;
}

bool GpsdService::LoadGpsLibrary() {
    Impl& s = *impl_;
    if (s.library) return true;
    s.library = dlopen(s.libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!s.library) return false;
    s.gpsOpen = s.entry<GpsOpenFn>("gps_open");
    s.gpsStream = s.entry<GpsStreamFn>("gps_stream");
    s.gpsWaiting = s.entry<GpsWaitingFn>("gps_waiting");
    s.gpsRead = s.entry<GpsReadFn>("gps_read");
    s.gpsClose = s.entry<GpsCloseFn>("gps_close");
    return true;
}

bool GpsdService::OpenGpsDevice() {
    Impl& s = *impl_;
    if (!s.library || !s.entriesFound()) return false;
    if (s.deviceOpen) s.close();
    if (!s.connect(s.readAddress())) return false;
    s.deviceOpen = true;
    s.forgetReadings();
    return true;
}

bool GpsdService::CloseGpsDevice() {
    Impl& s = *impl_;
    if (!s.deviceOpen) return true;
    if (!s.gpsStream || !s.gpsClose) return false;
    return s.close();
}

std::optional<GpsReading> GpsdService::ReadGpsPosition() {
    Impl& s = *impl_;
    if (!s.deviceOpen) return std::nullopt;
    if (s.connectionLost) s.reconnectWhenDue();
    if (s.connectionLost || !s.data) return std::nullopt;
    if (!s.drain()) {
        s.connectionLost = true;
        s.lastAttempt = SteadyClock::now();
        s.newest.reset();
        s.hdop = std::numeric_limits<double>::quiet_NaN();
        return std::nullopt;
    }
    if (!s.newest || SteadyClock::now() - s.newest->arrived > kMaxFixAge) return std::nullopt;

    const HeldFix& fix = *s.newest;
    GpsReading reading;
    reading.latitude = fix.latitude;
    reading.longitude = fix.longitude;
    if (std::isfinite(fix.track)) reading.course = fix.track;
    if (std::isfinite(fix.speedMps) && fix.speedMps >= 0.0) reading.speed = fix.speedMps;
    const double hdop = std::isfinite(s.hdop) ? s.hdop : fix.hdopFromError;
    reading.signal = signalFromHdop(hdop);
    if (std::isfinite(hdop) && hdop > 0.0) reading.hdop = hdop;
    return reading;
}

void GpsdService::setNmeaSink(BlockSink* sink) {
    impl_->nmeaSink = sink;
}

std::string GpsdService::EnabledHint() {
    const Impl& s = *impl_;
    const GpsdAddress address = s.readAddress();
    if (!isLocalHost(address.host)) return "";  // a gpsd elsewhere: nothing here says whether it runs
    try {
        if (startDaemonSwitchedOff(s.systemRoot / "etc/default/gpsd")) return kGpsNotEnabledHint;
        if (systemdUnitSwitchedOff(s.systemRoot)) return kGpsNotEnabledHint;
    } catch (const std::exception&) {
        // anything unreadable gives no hint
    }
    return "";
}

}  // namespace sectavel
