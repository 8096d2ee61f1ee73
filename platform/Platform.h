#pragma once

#include <filesystem>

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"
#include "platform/SoundPlayer.h"

namespace sectavel {

// The services the main window is given. The program folder holds settings.ini and logs/, and the
// sound files in sounds/ unless soundsFolder names another folder for them (an installed program
// keeps its sounds in its data folder, apart from the user's settings).
struct Platform {
    Clock& clock;
    EventPump& events;
    SoundPlayer& sound;
    Dialogs& dialogs;
    std::filesystem::path programFolder;
    std::filesystem::path soundsFolder = {};

    std::filesystem::path soundFile(const char* name) const {
        return (soundsFolder.empty() ? programFolder / "sounds" : soundsFolder) / name;
    }
};

}  // namespace sectavel
