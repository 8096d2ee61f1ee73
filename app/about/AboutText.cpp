// The built-in help of the About window. Each paragraph is one line: the memo does not wrap,
// the reader scrolls sideways.

#include <string>
#include <vector>

#include "app/about/AboutWindow.h"

namespace sectavel {
namespace {

// Stands in the help twice: under the title, and between the Italian and the English half. It is
// an entry like the others, so it gets a line to itself when the text is joined.
constexpr const char* kSeparator = "==========================";

// Holds the help as one list: title, Italian half, separator, kEnglishMarker, English half. The
// halves do not match entry by entry: Italian describes Set ComPort before the Log menu, English
// after the Alarm menu, and Italian gives START two entries where English has one. A change in one
// half therefore has to be found in the other by its meaning, not by its position. The same goes
// for the figures both quote, such as 2 km (1.24 miles, written 1,24 in Italian) or port N as
// /dev/ttyS(N-1), which makes port 1 /dev/ttyS0.
const std::vector<std::string>& helpLines() {
    // Commas, not source lines, divide the entries: neighbouring literals without a comma are
    // joined by the compiler into one paragraph. A comma left out runs two paragraphs together
    // without an error, and one put in the middle breaks a paragraph in two. A piece that goes on
    // in the next literal keeps its space at the end, or two words would stick together. Being
    // static, the list is built on the first call and reused by later ones.
    static const std::vector<std::string> lines = {
        "Controlla la velocità media - Speed average monitor",
        kSeparator,
        "ITALIANO",
        "Sectavel è un monitor della velocità media: un aiuto alla guida sulle autostrade dove è attivo "
        "il controllo SICVE (\"Tutor\"), o semplicemente un modo per seguire il proprio viaggio.",
        "L'interfaccia richiede poche spiegazioni, che seguono.",
        "La velocità media calcolata dal programma è mostrata in cifre grandi; accanto, in cifre piccole, "
        "la velocità attuale rilevata dal GPS.",
        "Sotto: la distanza dal prossimo portale Tutor e la velocità suggerita per riportare la media "
        "entro il limite prima di quel portale.",
        "Se il prossimo portale è a più di 2 km (1,24 miglia), la velocità suggerita è quella che "
        "riallinea la media entro 2 km (1,24 miglia).",
        "La distanza dal prossimo portale viene dalla lista interna, di cui non si garantisce la "
        "completezza; i portali mancanti si possono aggiungere con la funzione salva pos.",
        "L'unica certezza di evitare la multa è percorrere l'intero tratto entro il limite di media "
        "(LED verde sempre acceso).",
        "Il riquadro Port riceve il numero della porta seriale su cui parla il ricevitore GPS; compare "
        "quando il programma legge il ricevitore dalla porta seriale: se il servizio GPS (gpsd) non è "
        "disponibile, o se è spuntato Set ComPort. La porta N è /dev/ttyS(N-1), salvo che la sezione "
        "[ports] di settings.ini la associ a un altro dispositivo (per esempio 7=/dev/ttyUSB0).",
        "Il riquadro della velocità, dentro il cartello stradale, riceve il limite di velocità.",
        "Sopra il limite il LED diventa rosso, sotto il limite verde.",
        "START avvia la misura: tempo e distanza iniziano a contare dal primo dato GPS valido e danno "
        "la media mostrata.",
        "Premendo di nuovo START i conteggi si azzerano e la media riparte dal dato successivo.",
        "STOP sospende la misura.",
        "Menu Auto Search: quando è attivo (LED blu acceso) il programma confronta la propria posizione "
        "con la lista interna; START e STOP servono comunque ad avviare o sospendere la ricerca, durante "
        "la quale gira l'immagine di un radar.",
        "La media comincia a contare quando si passa una delle posizioni della lista.",
        "Il pulsante salva pos (la macchina fotografica) o il menu Save position aggiunge la posizione "
        "attuale alla lista, per la ricerca automatica.",
        "Il menu Set ComPort è presente solo se è installata la libreria client di gpsd; spuntandolo "
        "compare il riquadro Port, per indicare a mano una porta seriale, per esempio quella di un "
        "ricevitore Bluetooth esterno.",
        "Menu Log: Record Log attiva la registrazione di ogni avvio e arresto della misura; Show Logs "
        "mostra i dati registrati; Clear Log li cancella; Stop Record Log termina la registrazione.",
        "Il menu Alarm on/off attiva o disattiva l'allarme di velocità eccessiva.",
        "Il menu options passa dall'italiano all'inglese (English-Italian) e da km e km/h a miglia e "
        "mph (Kmh-Mph).",
        "N O T E: ",
        "Il limite di velocità e la porta seriale vengono memorizzati alla chiusura del programma, per "
        "l'avvio successivo.",
        "Subito dopo l'avvio la media può mostrare valori strani mentre la posizione GPS si stabilizza; "
        "dopo qualche minuto l'effetto diventa trascurabile. Quando la velocità mostrata è vicina a "
        "quella dell'auto conviene premere di nuovo START per azzerare i conteggi.",
        "A causa della precisione del GPS la velocità media è stimata entro circa il ±6 %.",
        "La lista interna contiene solo sette portali italiani di posizione verificata, non tutti i "
        "punti di controllo SICVE. I portali attuali vengono da un'importazione di OpenStreetMap "
        "(sectavel-gantries) o da Save position, che vale in qualsiasi parte del mondo.",
        "Il ricevitore GPS consuma molta energia: conviene alimentare il dispositivo dall'auto o dalla "
        "rete. Dopo uno stand-by del dispositivo il programma può comunque ricalcolare la media, con "
        "minore precisione.",
        kSeparator,
        kEnglishMarker,
        "Sectavel is an average speed monitor: a driving aid on motorways where SICVE section control "
        "(\"Tutor\") is in force, or simply a way to follow a journey.",
        "The interface needs only a few explanations, which follow.",
        "The average speed computed by the program is shown in large digits; beside it, in small "
        "digits, the current speed reported by the GPS.",
        "Below them: the distance to the next Tutor gantry and the speed suggested to bring the "
        "average back to the limit before that gantry.",
        "When the next gantry is more than 2 km (1.24 miles) away, the suggested speed is the one that "
        "realigns the average within 2 km (1.24 miles).",
        "The distance to the next gantry comes from the built-in list, whose completeness is not "
        "guaranteed; missing gantries can be added with the save pos function.",
        "The only certainty of avoiding a fine is to cover the whole stretch within the average limit "
        "(green LED lit all the time).",
        "The Port box takes the number of the serial port on which the GPS receiver talks; it is shown "
        "when the program reads the receiver from the serial port: when the GPS service (gpsd) is not "
        "available, or when Set ComPort is checked. Port N is /dev/ttyS(N-1), unless the [ports] "
        "section of settings.ini maps it to another device (for example 7=/dev/ttyUSB0).",
        "The speed box, inside the road sign, takes the speed limit: above the limit the LED turns "
        "red, below it green.",
        "START begins the measurement: time and distance start counting at the first valid GPS fix and "
        "give the average shown; pressing START again resets the counts and the average restarts from "
        "the next fix.",
        "STOP suspends the measurement.",
        "Auto Search menu: while it is on (blue LED lit), the program compares its position with the "
        "built-in list; START and STOP are still needed to start or suspend the search, during which a "
        "radar picture turns.",
        "The save pos button (camera picture) or the Save position menu adds the current position to "
        "the list, for the automatic search.",
        "Log menu: Record Log turns on the recording of every start and stop of a measurement; Show "
        "Logs displays the recorded data; Clear Log deletes it; Stop Record Log ends the recording.",
        "The Alarm on/off menu turns the over-speed alarm on or off.",
        "The Set ComPort menu is present only when gpsd's client library is installed; checking it "
        "brings up the Port box so that a serial port can be given by hand, for example that of an "
        "external Bluetooth receiver.",
        "The options menu switches between Italian and English (English-Italian) and between km, km/h "
        "and miles, mph (Kmh-Mph).",
        "CAUTION:",
        "The speed limit and the serial port are stored when the program closes, for the next start.",
        "Just after start the average can show odd values while the GPS position settles; after a few "
        "minutes this becomes negligible. Once the speed shown is close to the car's own, pressing "
        "START again to reset the counts is advised.",
        "Because of GPS accuracy the average speed is estimated to be within about ±6 %.",
        "The built-in list holds only seven Italian gantries whose positions are verified, not all the "
        "SICVE control points. Current gantries come from an OpenStreetMap import (sectavel-gantries) "
        "or from Save position, which works in any part of the world.",
        "The GPS receiver draws much power, so running the device on external power is advised. After "
        "a stand-by of the device the program can still recompute the average, less accurately.",
    };
    // Handing out a reference is sound because the list is static and outlives the call; with an
    // ordinary local it would dangle. It is const, so a caller cannot alter the wording for later
    // calls.
    return lines;
}

}  // namespace

// Joins the entries into one string, in list order, with both languages in it; no language flag is
// taken. The string is built afresh on each call and belongs to the caller, who may change it
// without touching the list.
std::string AboutHelpText() {
    std::string text;
    for (const auto& line : helpLines()) {
        // The break goes before an entry, not after it, so the text neither starts nor ends with
        // an empty line: three entries get two breaks. The test looks at the text built so far,
        // not at a position, so it relies on the first entry not being empty. Here that is the
        // title, and the result starts with the title, a break, the separator, a break and
        // "ITALIANO". An empty first entry would vanish without leaving a blank line.
        if (!text.empty()) text += "\r\n";
        // The entry goes in unchanged, so its length is the length of the line the reader scrolls
        // along. A line break written inside an entry would show as a further line.
        text += line;
    }
    return text;
}

}  // namespace sectavel
