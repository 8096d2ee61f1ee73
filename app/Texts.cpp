#include "app/Texts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/Rounding.h"

namespace sectavel {

Captions captionsFor(bool english, bool mph) {
    Captions c;
    if (english) {
        c.Label3 = mph ? "Average Speed Mph" : "Average Speed Kmh";
        c.Label7 = mph ? "Dist  next\r\nTutor Mi" : "Dist  next\r\nTutor Km";
        c.Label8 = "Veloc sugg\r\nto realign";
        c.Label11 = "actual speed";
        c.Label9 = "exit";
        c.Label10 = "save pos";
    } else {
        c.Label3 = mph ? "Velocità media Mph" : "Velocità media Kmh";
        c.Label7 = mph ? "Dist  prox\r\nTutor Mi" : "Dist  prox\r\nTutor Km";
        c.Label8 = "Veloc sugg\r\ndi recupero";
        c.Label11 = "attuale veloc";
        c.Label9 = "esci";
        c.Label10 = "salva pos";
    }
    return c;
}

std::int32_t convertSpeedLimit(std::int32_t limit, bool toMph) {
    const double factor = toMph ? 0.62 : 1.61;
    const std::int64_t converted = roundHalfUp(static_cast<double>(limit) * factor);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(converted, INT32_MIN, INT32_MAX));
}

}  // namespace sectavel

namespace sectavel::texts {

std::string portDeniedHint(bool english, const std::string& device, const std::string& reason,
                           const std::string& group) {
    const std::string who = group.empty() ? std::string(english ? "its group" : "il suo gruppo") : group;
    const std::string command = "sudo adduser $USER " + (group.empty() ? std::string("dialout") : group);
    if (english)
        return "Cannot open " + device + ": " + reason + ".\nOnly members of the group " + who +
               " may use this port. Add yourself to it with\n    " + command +
               "\nthen log out and log in again.";
    return "Impossibile aprire " + device + ": " + reason + ".\nSolo i membri del gruppo " + who +
           " possono usare questa porta. Per aggiungersi al gruppo:\n    " + command +
           "\npoi uscire dalla sessione e rientrare.";
}

}  // namespace sectavel::texts

namespace sectavel::texts {

std::string cannotSave(bool english, const std::filesystem::path& file, int errorNumber) {
    const std::string reason = errorNumber == 0 ? kLeftAsItIs.pick(english) : std::strerror(errorNumber);
    return kCannotSave.pick(english) + file.string() + ": " + reason;
}

}  // namespace sectavel::texts
