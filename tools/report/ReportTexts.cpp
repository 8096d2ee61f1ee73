#include "tools/report/ReportTexts.h"

#include "journal/JourneyRecord.h"

namespace sectavel::report {
namespace {

constexpr Texts kEnglish{
    "en", "Drive report", "Summary", "Date", "Time", "Distance driven", "Sections monitored",
    "No section was monitored on this drive.",
    "Section", "Start", "End", "Distance", "Average", "Limit", "Verdict", "above the limit: fined",
    "within the limit", "no average shown",
    "at the end gantry", "at STOP or at the end of the drive", "Speed driven", "Average shown",
    "Suggested speed", "Average above the limit",
    "Start gantry", "End gantry", "km from the start", "The whole drive", "Signal (0-50)",
    "Monitored sections", "Track",
    "Open in OpenStreetMap", "The track as driven; the monitored sections in colour, red where fined.",
    "Time", "Section", "Usable fixes", "Start of section", "End of section", "Monitored section, fined",
    "Journey record written",
    "no verdict: the limit is not a whole number", leftBeforeEndText(true),
    "once the car had left the section",
    "from ", " to ", "average"};

constexpr Texts kItalian{
    "it", "Resoconto del viaggio", "Riepilogo", "Data", "Orario", "Distanza percorsa", "Tratte controllate",
    "Nessuna tratta controllata in questo viaggio.",
    "Tratta", "Inizio", "Fine", "Distanza", "Media", "Limite", "Esito", "sopra il limite: multa",
    "entro il limite", "nessuna media mostrata",
    "al portale di fine", "a STOP o alla fine del viaggio", "Velocità tenuta", "Media mostrata",
    "Velocità suggerita", "Media sopra il limite",
    "Portale di inizio", "Portale di fine", "km dall'inizio", "Tutto il viaggio", "Segnale (0-50)",
    "Tratte controllate", "Percorso",
    "Apri in OpenStreetMap", "Il percorso fatto; le tratte controllate a colori, in rosso se sanzionate.",
    "Ora", "Tratta", "Posizioni utilizzabili", "Inizio della tratta", "Fine della tratta", "Tratta controllata, multa",
    "Registrazione scritta nel log",
    "nessun esito: il limite non è un numero intero", leftBeforeEndText(false),
    "quando l'auto aveva lasciato la tratta",
    "dalle ", " alle ", "media"};

}  // namespace

const Texts& reportTexts(bool english) { return english ? kEnglish : kItalian; }

std::string_view verdictText(const Texts& tx, const DriveSection& section) {
    switch (sectionVerdict(section)) {
        case SectionVerdict::Fined: return tx.fined;
        case SectionVerdict::WithinLimit: return tx.notFined;
        case SectionVerdict::NoAverage: return tx.noAverage;
        case SectionVerdict::NoLimit: return tx.noLimit;
        case SectionVerdict::LeftBeforeEnd: return tx.leftBeforeEnd;
    }
    return tx.noLimit;
}

}  // namespace sectavel::report
