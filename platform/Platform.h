#pragma once

#include <filesystem>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/SoundPlayer.h"

namespace sectavel {

// The services the main window is given. The program folder holds settings.ini, sounds/ and logs/.
struct Platform {
    Clock& clock;
    EventPump& events;
    SoundPlayer& sound;
    Dialogs& dialogs;
    std::filesystem::path programFolder;
};

}  // namespace sectavel
