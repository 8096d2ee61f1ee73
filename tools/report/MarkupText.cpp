#include "common/ControlText.h"
#include "tools/report/DriveReport.h"

namespace sectavel {

std::string markupText(std::string_view text) {
    const std::string shown = escapeControlCharacters(text, LineBreaks::Kept);
    std::string out;
    out.reserve(shown.size());
    for (const char c : shown) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace sectavel
