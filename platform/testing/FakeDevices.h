#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Devices.h"
#include "platform/PowerServices.h"
#include "platform/Sources.h"

namespace sectavel::testing {

// A serial port whose open and setup succeed unless told otherwise; records what happened.
class FakeSerialDevice : public SerialDevice {
public:
    bool OpenCOMPort(const std::string& portName) override {
        calls.push_back("open " + portName);
        isOpen = openSucceeds;
        return openSucceeds;
    }
    bool SetupCOMPort() override {
        calls.push_back("setup");
        return setupSucceeds;
    }
    void CloseCOMPort() override {
        calls.push_back("close");
        isOpen = false;
    }
    std::optional<PortAccessDenied> OpenDenied() const override { return openSucceeds ? std::nullopt : denied; }
    bool openSucceeds = true, setupSucceeds = true, isOpen = false;
    std::optional<PortAccessDenied> denied;  // what a failed open reports
    std::vector<std::string> calls;
};

class FakeReceiver : public ReceiverControl {
public:
    void StartReceiver() override {
        exists = true;
        running = true;
        calls.push_back("start");
    }
    void PauseReceiver() override {
        if (exists && running) calls.push_back("pause");
        running = false;
    }
    void StopReceiver() override {
        if (exists) calls.push_back("stop");
        running = false;
    }
    bool ReceiverExists() const override { return exists; }
    bool exists = false, running = false;
    std::vector<std::string> calls;
};

// A GPS service that is absent unless told otherwise.
class FakeGpsService : public GpsService {
public:
    bool LoadGpsLibrary() override { return present; }
    bool OpenGpsDevice() override {
        open = openSucceeds;
        return openSucceeds;
    }
    bool CloseGpsDevice() override {
        if (!open) return true;
        if (!closeSucceeds) return false;
        open = false;
        return true;
    }
    std::optional<GpsReading> ReadGpsPosition() override {
        if (!open) return std::nullopt;
        return fix;
    }
    std::string EnabledHint() override { return hint; }

    bool present = false, openSucceeds = true, closeSucceeds = true, open = false;
    std::optional<GpsReading> fix;
    std::string hint;
};

class FakePowerServices : public PowerServices {
public:
    bool RequestBacklight() override {
        ++requests;
        held = grant;
        return grant;
    }
    void ReleaseBacklight() override {
        ++releases;
        held = false;
    }
    void ResetIdleTimer() override { ++idleResets; }
    std::optional<PowerStatus> ReadPowerStatus() override { return status; }
    std::vector<std::uint32_t> ReadPowerTimeouts() override { return timeouts; }

    bool grant = true, held = false;
    int requests = 0, releases = 0, idleResets = 0;
    std::optional<PowerStatus> status = PowerStatus{100, true};
    std::vector<std::uint32_t> timeouts;
};

// One of each fake, bundled as the main window takes them.
struct FakeDeviceSet {
    FakeSerialDevice serial;
    FakeReceiver receiver;
    FakeGpsService gps;
    FakePowerServices power;
    Devices devices{serial, receiver, gps, power};
};

}  // namespace sectavel::testing
