#pragma once

#include <optional>
#include <string>

#include "common/GpsFix.h"

namespace sectavel {

// A serial device the user may not open (permission denied): the device, the group whose members
// may open it (empty when no group may: the port is closed to ordinary users) and the system's own
// message for the failure.
struct PortAccessDenied {
    std::string device;
    std::string group;
    std::string reason;
};

// What the serial link learnt of the receiver's rate after a START: the rate the port is left at,
// and whether sentences whose checksum holds were heard at it (false: none at any of the usual
// rates, and the port stays at the first one).
struct LineSpeedNews {
    unsigned baud = 0;
    bool heard = false;
    bool operator==(const LineSpeedNews&) const = default;
};

// The serial port as START and STOP use it. The port name has the form "comN:"; on Linux the
// number maps to a device path (settings.ini [ports] N=/dev/..., else /dev/ttyS{N-1}).
class SerialDevice {
public:
    virtual ~SerialDevice() = default;
    virtual bool OpenCOMPort(const std::string& portName) = 0;
    virtual bool SetupCOMPort() = 0;
    virtual void CloseCOMPort() = 0;  // closing a port that is not open does nothing
    // Set when the last OpenCOMPort failed because the user may not open the device.
    virtual std::optional<PortAccessDenied> OpenDenied() const { return std::nullopt; }
    // What was found of the receiver's rate since it was last asked, once; nothing while the
    // search runs, or when there was none.
    virtual std::optional<LineSpeedNews> TakeLineSpeedNews() { return std::nullopt; }
};

// The receiver thread that reads the port block after block into the window's receiver slot.
class ReceiverControl {
public:
    virtual ~ReceiverControl() = default;
    // Creates the receiver (paused) on first use, then resumes it if paused.
    virtual void StartReceiver() = 0;
    // Requests a pause and waits until the receiver stands at a pause point; nothing when it is
    // paused already or does not exist.
    virtual void PauseReceiver() = 0;
    // Asks the receiver to leave its loop and waits for it, serving its hand-offs meanwhile;
    // nothing when it does not exist.
    virtual void StopReceiver() = 0;
    virtual bool ReceiverExists() const = 0;
};

// The platform's GPS service (gpsd on Linux).
class GpsService {
public:
    virtual ~GpsService() = default;
    // Binds the client library; true when it is present.
    virtual bool LoadGpsLibrary() = 0;
    virtual bool OpenGpsDevice() = 0;
    // True on success; closing with no device open succeeds at once.
    virtual bool CloseGpsDevice() = 0;
    // The newest fix no older than 10 s (signal from the HDOP bands); nothing when there is none.
    virtual std::optional<GpsReading> ReadGpsPosition() = 0;
    // " maybe GPS not enabled" when the service is known to be disabled, else empty.
    virtual std::string EnabledHint() = 0;
};

}  // namespace sectavel
