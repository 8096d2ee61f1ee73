#pragma once

#include "platform/PowerServices.h"
#include "platform/Sources.h"

namespace sectavel {

// The devices and services the main window opens, closes and keeps alive.
struct Devices {
    SerialDevice& serial;
    ReceiverControl& receiver;
    GpsService& gps;
    PowerServices& power;
};

}  // namespace sectavel
