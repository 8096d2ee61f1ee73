#include "platform/linux/SystemClock.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

#include <time.h>

namespace sectavel {
namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kUnixEpochDay = 25569.0;  // 1970-01-01 counted from 1899-12-30

}  // namespace

double localDayCount(double unixSeconds, long utcOffsetSeconds) {
    const double local = unixSeconds + static_cast<double>(utcOffsetSeconds);
    // Whole days and the fraction taken apart, so that the fraction keeps its milliseconds.
    const double days = std::floor(local / kSecondsPerDay);
    return kUnixEpochDay + days + (local - days * kSecondsPerDay) / kSecondsPerDay;
}

std::int64_t unixSecondsOfLocalDayCount(double localDays) {
    const auto seconds = static_cast<std::int64_t>(std::llround((localDays - kUnixEpochDay) * kSecondsPerDay));
    // The local date and time as the broken-down fields mktime takes; it finds the offset.
    const std::time_t asUtc = static_cast<std::time_t>(seconds);
    std::tm fields{};
    if (gmtime_r(&asUtc, &fields) == nullptr) return seconds;
    fields.tm_isdst = -1;
    const std::time_t moment = std::mktime(&fields);
    return moment == static_cast<std::time_t>(-1) ? seconds : static_cast<std::int64_t>(moment);
}

long utcOffsetAt(std::int64_t unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    return localtime_r(&t, &local) != nullptr ? local.tm_gmtoff : 0;
}

double SystemClock::now() const {
    using namespace std::chrono;
    const auto sinceEpoch = system_clock::now().time_since_epoch();
    const auto wholeSeconds = duration_cast<seconds>(sinceEpoch);
    const std::time_t t = static_cast<std::time_t>(wholeSeconds.count());
    std::tm local{};
    long offset = 0;
    if (localtime_r(&t, &local) != nullptr) offset = local.tm_gmtoff;
    const double fraction = duration<double>(sinceEpoch - wholeSeconds).count();
    return localDayCount(static_cast<double>(wholeSeconds.count()) + fraction, offset);
}

std::uint64_t SystemClock::tickMs() const {
    // The boot-time clock: monotonic like the steady clock, and it also counts the time the
    // machine spent suspended, which the gantries count too.
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1'000'000u;
}

void SystemClock::sleepMs(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace sectavel
