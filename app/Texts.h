#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/AboveLimit.h"

namespace sectavel {

// A user-visible text in both languages; English when the English flag is on.
struct TextPair {
    const char* english;
    const char* italian;
    std::string pick(bool englishOn) const { return englishOn ? english : italian; }
};

// Captions of the main window's labels for a language and unit.
struct Captions {
    std::string Label3;   // title above the average speed
    std::string Label7;   // caption of the distance to the next gantry
    std::string Label8;   // caption of the suggested speed
    std::string Label11;  // caption of the current speed
    std::string Label9;   // caption of the exit button
    std::string Label10;  // caption of the save-position button
};

Captions captionsFor(bool english, bool mph);

// The speed limit converted when the unit changes: x kMphFactor to mph, x kKmhFactor to km/h,
// rounded half up. The factors are not reciprocal: a limit may drift by one over a round trip.
std::int32_t convertSpeedLimit(std::int32_t limit, bool toMph);

namespace texts {
inline constexpr TextPair kLanguageCaption{"Language Setting", "Settaggio Lingua"};
inline constexpr TextPair kLanguageText{"Current language english", "Lingua corrente Italiano"};
}  // namespace texts

}  // namespace sectavel

namespace sectavel::texts {
inline constexpr TextPair kGpsOpenFailed{"Failed open GPS. Check settings of your device",
                                         "Fallita apertura GPS. Controlla i settings del dispositivo"};
inline constexpr TextPair kComPortReceiving{"SetupCOMPort OK receiving data...",
                                            "SetupCOMPort OK sto ricevendo i dati..."};
inline constexpr TextPair kSectionStart{"Identified start plant. Speed Monitoring Launched!",
                                        "Individuato impianto. Avviato Monitoraggio Velocità!"};
inline constexpr TextPair kSectionEnd{"Identified end plant. Speed Monitoring suspended",
                                      "Individuato impianto fine controllo. Sospeso Monitoraggio Velocità!"};
// A section left before its end gantry (an exit, a road beside the motorway), and a start gantry
// passed off its carriageway: nothing there is timed by the gantries.
inline constexpr TextPair kSectionLeft{"Section left before its end gantry: not timed",
                                       "Tratta lasciata prima del portale di fine: non cronometrata"};
inline constexpr TextPair kSectionNotTimed{"Start gantry not on your carriageway: not timed",
                                           "Portale di inizio non sulla tua carreggiata: non cronometrato"};
inline constexpr TextPair kMaxSpeedInvalid{"MaxSpeed value not valid", "Valore Velocità massima non valido"};
inline constexpr TextPair kComPortInvalid{"Com port number is invalid", "Numero porta COM non valido"};
inline constexpr TextPair kAlarmOn{"Alarm Speed limit On", "Allarme superamento velocità attivato!"};
inline constexpr TextPair kAlarmOff{"Alarm Speed limit Off", "Allarme superamento velocità disattivato!"};
inline constexpr TextPair kFirstPressStop{"First press the STOP button", "Premere prima il tasto STOP"};
inline constexpr TextPair kClearLogCaption{"Clear Log", "Cancella Log"};
inline constexpr TextPair kClearLogQuestion{"Sure you want to delete?", "Sicuro di voler cancellare?"};
inline constexpr TextPair kClearLogDone{"All logs deleted", "Eliminati tutti i logs"};
inline constexpr TextPair kSavePosCaption{"Save position", "Salva posizione"};
inline constexpr TextPair kSavePosDone{
    "Position saved as a start gantry. The automatic search uses it from the next start of the program.",
    "Posizione salvata come portale di inizio. La ricerca automatica la userà dal prossimo avvio del programma."};
inline constexpr TextPair kSavePosNear{
    "A gantry for this direction is already stored within 200 m of here: nothing was saved.",
    "Un portale per questa direzione è già memorizzato entro 200 m da qui: nulla è stato salvato."};
inline constexpr TextPair kSavePosNoFix{"No usable GPS position: nothing was saved. Press START and wait for a good signal.",
                                        "Nessuna posizione GPS utilizzabile: nulla è stato salvato. Premere START e attendere un buon segnale."};
}  // namespace sectavel::texts

// settings.ini and the journal on a storage that fails.
namespace sectavel::texts {
inline constexpr TextPair kSettingsCaption{"Settings", "Impostazioni"};
inline constexpr TextPair kSettingsUnreadable{
    "settings.ini cannot be read in full. The program runs with what it could read (or the default "
    "settings) and leaves the file as it is: nothing is saved in it until it is mended or removed.",
    "Impossibile leggere per intero settings.ini. Il programma usa ciò che ha potuto leggere (o le "
    "impostazioni predefinite) e lascia il file com'è: nulla vi viene salvato finché non viene corretto o rimosso."};
inline constexpr TextPair kLogsUnreadable{"settings.ini cannot be read: the logs cannot be shown.",
                                          "Impossibile leggere settings.ini: i logs non possono essere mostrati."};
inline constexpr TextPair kJournalNotSaved{
    "The journey log could not be saved (is the storage full or read-only?). The records are kept and "
    "saving will be retried.",
    "Impossibile salvare il log dei percorsi (memoria piena o protetta?). I dati sono conservati e il "
    "salvataggio verrà ritentato."};
// Followed by the number of records lost.
inline constexpr TextPair kJournalLost{"The journey log could not be saved. Journey records lost: ",
                                       "Impossibile salvare il log dei percorsi. Percorsi persi: "};
}  // namespace sectavel::texts

// The recording of a drive's NMEA data, stopped by the storage (the drive goes on).
namespace sectavel::texts {
inline constexpr TextPair kRecordingDiskFull{"NMEA recording stopped: the disk is nearly full",
                                             "Registrazione NMEA interrotta: il disco è quasi pieno"};
inline constexpr TextPair kRecordingWriteFailed{"NMEA recording stopped: the file cannot be written",
                                                "Registrazione NMEA interrotta: impossibile scrivere il file"};

// The receiver gone silent (a pulled cable, a dead receiver, no signal reaching it): held on the
// notice until it talks again.
inline constexpr TextPair kGpsSignalLost{"GPS signal lost", "Segnale GPS perso"};

// STOP's summary: the distance (whole km) and the time of the journey.
std::string journeySummary(bool english, const std::string& distance, const std::string& elapsed);

// The result of the section just ended, held on the notice: its average against the limit in
// force, as the light judged it (`standing`, averageAgainstLimit), with the verdict ("127 ≤ 130 ✓",
// "136 > 130 ✗"); only the average for a stretch left before its end gantry (no verdict) or a
// limit that does not read. Empty without an average.
std::string sectionResult(bool english, const std::string& average, const std::string& limit, LimitStanding standing,
                          bool leftBeforeEnd);

// The banner that tells the rate the receiver was found at.
std::string receiverLineSpeed(bool english, unsigned baud);

// A serial port this user may not open: why, and what to do about it.
inline constexpr TextPair kPortDeniedCaption{"Serial port", "Porta seriale"};

// The hint for a device that refused this user: the device, the system's own message, the group
// whose members may open it, the command that adds the user to it and the new login it needs.
// With no such group (empty), portClosedHint.
std::string portDeniedHint(bool english, const std::string& device, const std::string& reason,
                           const std::string& group);
// The hint for a device no group of users may open (root's only): the port is closed to ordinary
// users, and an administrator opens it to the group dialout with a udev rule for the device.
std::string portClosedHint(bool english, const std::string& device, const std::string& reason);
}  // namespace sectavel::texts

// The journal's oldest records moved out of settings.ini, which nears the size it is read up to.
namespace sectavel::texts {
inline constexpr TextPair kJournalArchivedCaption{"Journey log", "Log dei percorsi"};
// The note for count records moved into the files named (in the folder logs).
std::string journalArchivedNote(bool english, std::size_t count, const std::string& files);
}  // namespace sectavel::texts

// The window: About's own close button; a file that could not be saved, in the user's language
// around the system's own words.
namespace sectavel::texts {
inline constexpr TextPair kAboutClose{"Close", "Chiudi"};
// The pad that sets the speed limit with a finger, opened by a tap on the road sign.
inline constexpr TextPair kLimitPadCaption{"Speed limit", "Limite di velocità"};
inline constexpr TextPair kLimitPadCancel{"Cancel", "Annulla"};
// Beside a menu item whose caption names two choices, the one in force.
inline constexpr TextPair kUnitKmh{"km/h", "km/h"};
inline constexpr TextPair kUnitMph{"mph", "mph"};
inline constexpr TextPair kLanguageInForce{"English", "Italiano"};
inline constexpr TextPair kAlarmInForceOn{"on", "attivo"};
inline constexpr TextPair kAlarmInForceOff{"off", "spento"};
inline constexpr TextPair kExitMeaning{"exit", ""};  // beside "Esci", for who reads English
// Leaving, or being about to leave, while a section is being measured.
inline constexpr TextPair kLeaveCaption{"Exit", "Esci"};
inline constexpr TextPair kLeaveDuringSection{"A section is being measured. Leave and end it?",
                                              "Una tratta è in misurazione. Uscire e interromperla?"};
inline constexpr TextPair kCannotSave{"Cannot save ", "Impossibile salvare "};
inline constexpr TextPair kLeftAsItIs{"the file exists but could not be read, so it is left as it is",
                                      "il file esiste ma non è stato possibile leggerlo, quindi resta com'è"};
// "Cannot save <file>: <the system's text for errorNumber>", or for errorNumber 0 a file left as
// it is because it could not be read.
std::string cannotSave(bool english, const std::filesystem::path& file, int errorNumber);
}  // namespace sectavel::texts

// The update of the gantry rows from OpenStreetMap ("%1", "%2", ... filled in by the window).
namespace sectavel::texts {
inline constexpr TextPair kUpdateGantriesMenu{"Update gantries…", "Aggiorna portali…"};
inline constexpr TextPair kUpdateGantriesCaption{"Update gantries", "Aggiorna portali"};
inline constexpr TextPair kUpdateGantriesAsk{
    "Country by its ISO code (IT, FR, CH, ...); several separated by spaces:",
    "Paese con il suo codice ISO (IT, FR, CH, ...); più paesi separati da spazi:"};
inline constexpr TextPair kUpdateGantriesBadArea{"\"%1\" is not a country code of two letters (IT, FR, CH, ...).",
                                                 "\"%1\" non è un codice di paese di due lettere (IT, FR, CH, ...)."};
inline constexpr TextPair kUpdateGantriesAsking{"Asking OpenStreetMap for the sections of %1…",
                                                "Richiesta dei tratti di %1 a OpenStreetMap…"};
inline constexpr TextPair kUpdateGantriesReceived{"%1: %2 received", "%1: ricevuti %2"};
inline constexpr TextPair kUpdateGantriesSections{"%1: %2 sections", "%1: %2 tratti"};
inline constexpr TextPair kUpdateGantriesWaiting{"The server is busy: asking again in %1 s…",
                                                 "Il server è occupato: nuova richiesta tra %1 s…"};
inline constexpr TextPair kUpdateGantriesCancel{"Cancel", "Annulla"};
inline constexpr TextPair kUpdateGantriesDone{
    "%1 sections and %2 gantries found, OpenStreetMap data of %3. The automatic search uses them from now on.",
    "Trovati %1 tratti e %2 portali, dati OpenStreetMap del %3. La ricerca automatica li usa da subito."};
inline constexpr TextPair kUpdateGantriesFolded{"%1 of them lie beside a gantry you already have and were left out.",
                                                "%1 di essi sono accanto a un portale già presente e non sono stati aggiunti."};
inline constexpr TextPair kUpdateGantriesUnchanged{"The gantries are as they were.", "I portali sono rimasti come prima."};
inline constexpr TextPair kUpdateGantriesNotStored{"The gantries found could not be stored.",
                                                   "Non è stato possibile salvare i portali trovati."};
inline constexpr const char* kOpenStreetMapCredit = "© OpenStreetMap contributors";
// Why an update brought nothing.
inline constexpr TextPair kUpdateNoConnection{"No connection to the server. Check the network and try again.",
                                              "Nessuna connessione al server. Controlla la rete e riprova."};
inline constexpr TextPair kUpdateTimedOut{"The server did not answer in time. Try again later.",
                                          "Il server non ha risposto in tempo. Riprova più tardi."};
inline constexpr TextPair kUpdateTooLarge{"The server's answer is too large: try a smaller area.",
                                          "La risposta del server è troppo grande: prova un'area più piccola."};
inline constexpr TextPair kUpdateTruncated{"The server's answer was cut off. Try again.",
                                           "La risposta del server si è interrotta. Riprova."};
inline constexpr TextPair kUpdateInsecure{"The connection to the server is not safe (its certificate could not be verified).",
                                          "La connessione al server non è sicura (il suo certificato non è verificabile)."};
inline constexpr TextPair kUpdateBusy{"The server is busy. Try again in a few minutes.",
                                      "Il server è occupato. Riprova tra qualche minuto."};
inline constexpr TextPair kUpdateRefused{"The server refused the request.", "Il server ha rifiutato la richiesta."};
inline constexpr TextPair kUpdateNotHttp{"The server's answer is not a web answer.",
                                         "La risposta del server non è una risposta web."};
inline constexpr TextPair kUpdateMalformed{"The server's answer is not OpenStreetMap data.",
                                           "La risposta del server non contiene dati OpenStreetMap."};
inline constexpr TextPair kUpdateCancelled{"Update cancelled.", "Aggiornamento annullato."};
inline constexpr TextPair kUpdateNoHttp{
    "The update needs the libcurl library, which could not be loaded. Install the package libcurl4 and try again.",
    "L'aggiornamento richiede la libreria libcurl, che non è stato possibile caricare. Installa il pacchetto libcurl4 e riprova."};
}  // namespace sectavel::texts

// The program folder's lock, and the records kept for the next start.
namespace sectavel::texts {
// "%1": the lock file's path. The window does not start.
inline constexpr TextPair kLockFileNotPlain{
    "Sectavel does not start: %1 is not a plain file, so the program folder cannot be locked against a "
    "second program writing into it. Remove it and start Sectavel again.",
    "Sectavel non si avvia: %1 non è un file normale, quindi la cartella del programma non può essere "
    "bloccata contro un secondo programma che vi scrive. Cancellalo e avvia di nuovo Sectavel."};
// "%1": the program folder, "%2": the reason. The window does not start.
inline constexpr TextPair kFolderNotLocked{
    "Sectavel does not start: its program folder %1 cannot be locked (%2).",
    "Sectavel non si avvia: la cartella del programma %1 non può essere bloccata (%2)."};
// "%1": the program folder, "%2": who holds it ("sectavel-cli live (process 4321)").
inline constexpr TextPair kFolderInUse{
    "Sectavel does not start: its program folder %1 is in use by %2. Start Sectavel again once it has ended.",
    "Sectavel non si avvia: la cartella del programma %1 è in uso da %2. Avvia di nuovo Sectavel quando è terminato."};
// Followed by the number of records kept.
inline constexpr TextPair kJournalKept{
    "The journey log could not be saved. The records are kept and will be saved at the next start: ",
    "Impossibile salvare il log dei percorsi. I percorsi sono conservati e saranno salvati al prossimo avvio: "};
// What a text of the window says with "%1", "%2", ... filled in (each once).
std::string filledIn(const TextPair& text, bool english, const std::string& first, const std::string& second = {});
}  // namespace sectavel::texts
