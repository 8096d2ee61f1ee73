/*
 * Builds the wording that depends on run-time values, in English or Italian as the caller's flag
 * says. Nothing is kept between calls: values come in as arguments and a finished text goes back,
 * except that captionsFor fills a struct of captions and convertSpeedLimit returns a number. Some
 * wording is written here as literals, some comes from the header's TextPair constants through
 * pick. The two serial port hints work as a pair: portDeniedHint hands over to portClosedHint when
 * there is no group to name.
 */
#include "app/Texts.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/Rounding.h"
#include "common/SpeedUnits.h"
#include "journal/JourneyRecord.h"

namespace sectavel {

Captions captionsFor(bool english, bool mph) {
    Captions c;
    // Both branches set the same six fields; a caption set in only one of them would stay empty in
    // the other language. The unit changes only Label3 and Label7.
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
    const double factor = toMph ? kMphFactor : kKmhFactor;
    // Worked out in double and held in 64 bits, so that a product beyond the 32-bit range is still
    // whole when it reaches the clamp.
    const std::int64_t converted = roundHalfUp(static_cast<double>(limit) * factor);
    // The clamp comes before the cast: an oversized result stops at INT32_MAX or INT32_MIN instead
    // of wrapping to an unrelated number.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(converted, INT32_MIN, INT32_MAX));
}

}  // namespace sectavel

namespace sectavel::texts {

std::string journeySummary(bool english, const std::string& distance, const std::string& elapsed) {
    return english ? "COMPort closed!\r\nTot journey " + distance + "\r\ntime " + elapsed
                   : "COMPort chiusa!\r\nTot percorso " + distance + "\r\ntempo " + elapsed;
}

std::string sectionResult(bool english, const std::string& average, const std::string& limit, LimitStanding standing,
                          bool leftBeforeEnd) {
    // Without an average there is nothing to show, so this is decided before leftBeforeEnd is
    // looked at.
    if (standing == LimitStanding::NoAverage) return "";
    const std::string title = english ? "Section average\r\n" : "Media tratta\r\n";
    // Returns ahead of the switch, so a section left early carries no verdict even when standing
    // is Above or NotAbove.
    if (leftBeforeEnd) return title + average + " (" + std::string(leftBeforeEndText(english)) + ")";
    // The limit is parsed and printed back as a plain number. The 0 for a limit that does not read
    // only fills the string; the default case below leaves it out.
    const std::string limitShown = std::to_string(speedLimitValue(limit).value_or(0));
    switch (standing) {
    case LimitStanding::Above: return title + average + " > " + limitShown + " \u2717";
    case LimitStanding::NotAbove: return title + average + " \u2264 " + limitShown + " \u2713";
    default: return title + average;
    }
}

std::string receiverLineSpeed(bool english, unsigned baud) {
    return (english ? "Receiver found at " : "Ricevitore trovato a ") + std::to_string(baud) + " baud";
}

std::string portDeniedHint(bool english, const std::string& device, const std::string& reason,
                           const std::string& group) {
    // An empty group would give an adduser command with no group name, so the udev hint is given
    // instead.
    if (group.empty()) return portClosedHint(english, device, reason);
    // $USER stays as written: the shell replaces it with the login name when the user runs the
    // command.
    const std::string command = "sudo adduser $USER " + group;
    if (english)
        return "Cannot open " + device + ": " + reason + ".\nOnly members of the group " + group +
               " may use this port. Add yourself to it with\n    " + command +
               "\nthen log out and log in again.";
    return "Impossibile aprire " + device + ": " + reason + ".\nSolo i membri del gruppo " + group +
           " possono usare questa porta. Per aggiungersi al gruppo:\n    " + command +
           "\npoi uscire dalla sessione e rientrare.";
}

std::string portClosedHint(bool english, const std::string& device, const std::string& reason) {
    const std::size_t slash = device.rfind('/');
    // The part after the last slash, or the whole text when there is none: "/dev/ttyUSB0" gives
    // "ttyUSB0". The rule needs this form, as udev's KERNEL key matches the device name without
    // its folder.
    const std::string name = slash == std::string::npos ? device : device.substr(slash + 1);
    // For ttyUSB0 the line reads KERNEL=="ttyUSB0", GROUP="dialout", MODE="0660": owner and group
    // may read and write, others may not. The group must stay the one named in the adduser command
    // of both texts below.
    const std::string rule = "    KERNEL==\"" + name + "\", GROUP=\"dialout\", MODE=\"0660\"\n";
    if (english)
        return "Cannot open " + device + ": " + reason + ".\nThis port is closed to ordinary users: no group of "
               "users may open it. An administrator opens it to the group dialout with a udev rule, a line such as\n" +
               rule +
               "in a file of /etc/udev/rules.d (for example 70-serial-port.rules), then\n"
               "    sudo udevadm trigger\n"
               "and adds you to the group with\n"
               "    sudo adduser $USER dialout\n"
               "then log out and log in again.";
    return "Impossibile aprire " + device + ": " + reason + ".\nQuesta porta è chiusa agli utenti ordinari: nessun "
           "gruppo di utenti può usarla. Un amministratore la apre al gruppo dialout con una regola udev, una riga "
           "come\n" +
           rule +
           "in un file di /etc/udev/rules.d (per esempio 70-serial-port.rules), poi\n"
           "    sudo udevadm trigger\n"
           "e aggiunge l'utente al gruppo con\n"
           "    sudo adduser $USER dialout\n"
           "poi uscire dalla sessione e rientrare.";
}

}  // namespace sectavel::texts

namespace sectavel::texts {

std::string journalArchivedNote(bool english, std::size_t count, const std::string& files) {
    if (english)
        return "settings.ini was nearing the size the program can read: its " + std::to_string(count) +
               " oldest journey records were moved to " + files +
               ". Show Logs lists the records still in settings.ini.";
    return "settings.ini si avvicinava alla dimensione massima che il programma può leggere: i suoi " +
           std::to_string(count) + " percorsi più vecchi sono stati spostati in " + files +
           ". Show Logs elenca i percorsi rimasti in settings.ini.";
}

}  // namespace sectavel::texts

namespace sectavel::texts {

std::string cannotSave(bool english, const std::filesystem::path& file, int errorNumber) {
    // 0 is no system error but the mark for a file that could not be read. The text from strerror
    // is copied into a string at once, since a later call may overwrite its buffer; its language
    // does not follow the english flag.
    const std::string reason = errorNumber == 0 ? kLeftAsItIs.pick(english) : std::strerror(errorNumber);
    return kCannotSave.pick(english) + file.string() + ": " + reason;
}

}  // namespace sectavel::texts

namespace sectavel::texts {

// Replaces the first "%1" and the first "%2" only; a "%3" stays in the result for the caller to
// fill. With "%1: %2 sections", "IT" and "12", the text becomes "%1: 12 sections", then "IT: 12
// sections". A mark the text lacks is skipped, and a "%2" with no second value given is removed.
std::string filledIn(const TextPair& text, bool english, const std::string& first, const std::string& second) {
    std::string out = text.pick(english);
    // The second first: what the first brings in is never read as a mark.
    if (const auto at = out.find("%2"); at != std::string::npos) out.replace(at, 2, second);
    if (const auto at = out.find("%1"); at != std::string::npos) out.replace(at, 2, first);
    return out;
}

}  // namespace sectavel::texts
