#pragma once

namespace sectavel {

// The recording of a drive's raw position data (on Linux, an NMEA file per START–STOP in the
// program folder's logs/). The window opens it at START, before the source opens, and closes it
// once the source is closed; both on the window thread, while the receiver stands paused or has
// stopped. A recording that meets trouble stops by itself and never stops the source; the window
// asks for the trouble on its own thread and tells the user.
class DriveRecorder {
public:
    enum class Trouble { None, DiskNearlyFull, WriteFailed };

    virtual ~DriveRecorder() = default;
    // Begins a drive's recording when recording is chosen; nothing otherwise.
    virtual void StartRecording() = 0;
    // Ends the drive's recording; nothing when none runs.
    virtual void StopRecording() = 0;
    // The trouble that stopped the recording since the last call, once; None when there was none.
    virtual Trouble TakeTrouble() = 0;
};

}  // namespace sectavel
