#pragma once

#include "platform/DriveRecorder.h"
#include "platform/PowerServices.h"
#include "platform/Sources.h"

namespace sectavel {

// The devices and services the main window opens, closes and keeps alive.
struct Devices {
    SerialDevice& serial;
    ReceiverControl& receiver;
    GpsService& gps;
    PowerServices& power;
    DriveRecorder* recorder = nullptr;  // none: drives are not recorded
};

}  // namespace sectavel
