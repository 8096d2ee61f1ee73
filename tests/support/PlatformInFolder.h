#pragma once

// The platform a window model or one of its parts is given in the tests: a fresh program folder,
// a simulated clock, and event pump, sounds and dialogs that only record.

#include "platform/Platform.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/SimClock.h"
#include "support/TempFolder.h"

namespace sectavel::testing {

struct PlatformInFolder {
    TempFolder folder;
    SimClock clock;
    CountingEventPump pump;
    RecordingSoundPlayer sound;
    FakeDialogs dialogs;
    Platform platform{clock, pump, sound, dialogs, folder.path()};
};

}  // namespace sectavel::testing
