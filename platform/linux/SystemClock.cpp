#include "platform/linux/SystemClock.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>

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
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SystemClock::sleepMs(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace sectavel
