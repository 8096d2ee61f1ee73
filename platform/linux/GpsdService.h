#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "input/BlockSink.h"
#include "platform/Sources.h"

namespace sectavel {

// Where gpsd listens, as the program read it from the settings file.
struct GpsdAddress {
    std::string host;
    std::string port;
};

// Reads the address afresh; the service asks at each open, so an edit takes effect at the next
// START.
using GpsdAddressSource = std::function<GpsdAddress()>;

// The GPS service on Linux: gpsd, reached through its client library libgps. The library is
// bound at run time (dlopen of the SONAME the program was built against), so the program runs
// with the serial port only where libgps is not installed.
//
// The gpsd to talk to is asked of the address source at each open (the program reads it from
// settings.ini, section [gpsd]). An open connection asks gpsd to stream JSON reports;
// each poll reads what is waiting without blocking and keeps the newest report that carries a
// position (mode 2D or 3D, finite latitude and longitude). A poll succeeds with that position
// when it was read no more than 10 s before, on the monotonic clock. The receiver's time stamps
// are not compared with the system clock: a car computer's clock may be unset or jump (and a
// receiver may report a date off by a week-number rollover), which would refuse every fix. While
// gpsd is gone (it died, or was restarted) every poll fails, and the connection is tried again
// every 3 s until gpsd is back; the source carries on without STOP and START, and nothing is
// shown to the user meanwhile.
//
// The signal figure comes from the HDOP of gpsd's satellite view (SKY reports). gpsd sends no SKY
// for a receiver without GSV sentences; then the HDOP is derived from the fix's horizontal error
// estimate (hdopFromErrorEstimate).
//
// Everything runs on the window thread; an instance is not shared between threads.
class GpsdService : public GpsService {
public:
    // libraryName: what LoadGpsLibrary hands to dlopen (tests name one that is missing).
    // systemRoot: where EnabledHint looks for /etc and /run (tests pass a fake root folder).
    explicit GpsdService(GpsdAddressSource address, std::string libraryName = defaultLibraryName(),
                         std::filesystem::path systemRoot = "/");
    ~GpsdService() override;  // closes the device and frees the library
    GpsdService(const GpsdService&) = delete;
    GpsdService& operator=(const GpsdService&) = delete;

    // The SONAME of the libgps the program was built against, e.g. "libgps.so.28".
    static std::string defaultLibraryName();

    // Loads the library once; true when it is loaded. The entries are looked up by name; one that
    // is missing makes the operations that need it fail.
    bool LoadGpsLibrary() override;
    // Connects to gpsd and starts the watch; a device already open is closed first.
    bool OpenGpsDevice() override;
    // Stops the watch and closes the connection; true with no device open.
    bool CloseGpsDevice() override;
    // Latitude and longitude in degrees, course in degrees (left as given when gpsd does not know
    // it), speed in knots (left as given when unknown), signal from the HDOP bands (0 when neither
    // an HDOP nor an error estimate is known). On failure nothing is changed. While gpsd is gone,
    // a poll every 3 s also tries to connect again.
    std::optional<GpsReading> ReadGpsPosition() override;
    // " maybe GPS not enabled" when the local gpsd service is known to be switched off:
    // START_DAEMON="false" in /etc/default/gpsd, or, under systemd, gpsd.service masked or neither
    // gpsd.service nor gpsd.socket enabled. Empty otherwise, and always for a gpsd on another host.
    std::string EnabledHint() override;

    // With a sink, the connections opened from now on also ask gpsd for the NMEA sentences it
    // passes on (WATCH_NMEA beside the JSON reports), and each is handed to the sink as it is
    // read, as one line ending in CR LF. Null: JSON only. The sink must outlive its use.
    void setNmeaSink(BlockSink* sink);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// gpsd's horizontal user equivalent range error for a plain fix, in metres: gpsd reports the
// horizontal error estimate of a fix as this many metres per unit of HDOP (an HDOP of 1.8 gives
// "eph":34.2).
inline constexpr double kHorizontalUereMetres = 19.0;

// The HDOP that gpsd's horizontal error estimate stands for: eph / 19 m; when gpsd gives no eph,
// the length of the two axis errors, sqrt(epx^2 + epy^2) / 19 m (gpsd builds them from the x and
// y dilutions, whose squares add up to the HDOP's). NaN when neither is known (not a number, 0
// or negative), which gives signal 0.
double hdopFromErrorEstimate(double eph, double epx, double epy);

inline constexpr const char* kGpsNotEnabledHint = " maybe GPS not enabled";

}  // namespace sectavel
