#pragma once

#include <string_view>

namespace sectavel::report {

// The page's style sheet: cards, the summary's table (rows as cards on a phone), the charts'
// colours, and which of each chart's two drawings (wide, narrow) shows at the page's width.
std::string_view reportStyle();

}  // namespace sectavel::report
