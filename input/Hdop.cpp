#include "input/Hdop.h"

namespace sectavel {

std::int32_t signalFromHdop(double hdop) {
    // Written so that NaN fails every comparison and lands on 0.
    if (!(hdop > 0.0)) return 0;
    if (hdop < 2.0) return 50;
    if (hdop < 4.0) return 40;
    if (hdop < 7.0) return 30;
    if (hdop < 9.0) return 20;
    if (hdop < 21.0) return 10;
    return 0;
}

}  // namespace sectavel
