#include "tools/report/ReportStyle.h"

namespace sectavel::report {
namespace {

constexpr std::string_view kStyle = R"(
:root{--speed:#1f6fd1;--average:#222;--limit:#c62828;--above:rgba(229,57,53,.18);--suggested:#2e7d32;
--signal:#9e9e9e;--band:rgba(46,125,50,.12);--bandf:rgba(229,57,53,.16);--route:#b0b7c3;--ok:#2e7d32}
*{box-sizing:border-box}
body{margin:0;background:#f3f4f6;color:#1b1f24;font:16px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif}
header{background:#1b2a41;color:#fff;padding:16px 20px}
header h1{margin:0;font-size:1.5em}
header p{margin:4px 0 0;opacity:.85}
main{max-width:1000px;margin:0 auto;padding:12px}
.card{background:#fff;border-radius:10px;box-shadow:0 1px 3px rgba(0,0,0,.12);padding:14px 16px;margin:12px 0}
h2{margin:0 0 10px;font-size:1.2em}
.facts{display:grid;grid-template-columns:repeat(auto-fit,minmax(170px,1fr));gap:8px 16px;margin:0 0 12px}
.facts div{background:#f7f8fa;border-radius:8px;padding:8px 10px}
dt{font-size:.8em;color:#5b6470;text-transform:uppercase;letter-spacing:.03em}
dd{margin:2px 0 0;font-size:1.15em;font-weight:600}
.table-wrap{overflow-x:auto}
table{border-collapse:collapse;width:100%}
th,td{padding:6px 8px;border-bottom:1px solid #e3e6ea;text-align:left;vertical-align:top}
th{font-size:.85em;color:#5b6470}
td.num{text-align:right;white-space:nowrap}
tr.fined .verdict{color:var(--limit);font-weight:700}
tr.ok .verdict{color:var(--ok);font-weight:600}
.chart-wrap{width:100%}
svg.chart{display:block;width:100%;height:auto}
svg.narrow{display:none}
svg.narrow text{font-size:13px}
svg .grid line{stroke:#e3e6ea;stroke-width:1}
svg .grid .plot{fill:none;stroke:#9aa3ad;stroke-width:1}
svg text{font-family:inherit;font-size:15px;fill:#4a525c}
svg .ylabel,svg .unit{text-anchor:end}
svg .xlabel{text-anchor:middle}
svg .xunit{text-anchor:end}
svg .slabel{text-anchor:start;fill:#8a9099}
svg polyline{fill:none;stroke-linejoin:round;stroke-linecap:round}
svg .speed{stroke:var(--speed);stroke-width:2}
svg .average{stroke:var(--average);stroke-width:3.5}
svg .suggested{stroke:var(--suggested);stroke-width:2;stroke-dasharray:2 5}
svg .signal{stroke:var(--signal);stroke-width:1.5}
svg .limit{stroke:var(--limit);stroke-width:2.5;stroke-dasharray:10 6}
svg rect.above{fill:var(--above)}
svg .band rect{fill:var(--band)}
svg .band.fined rect{fill:var(--bandf)}
svg .band text{text-anchor:middle;font-weight:700;fill:#33404d}
svg .gantry line{stroke:#6a1b9a;stroke-width:2.5}
svg .gantry text{fill:#6a1b9a;font-weight:600}
svg .route{stroke:var(--route);stroke-width:4}
svg .route-section{stroke:var(--ok);stroke-width:6}
svg .route-section.fined{stroke:var(--limit)}
svg .marker circle{stroke:#fff;stroke-width:3}
svg .marker.start circle{fill:#2e7d32}
svg .marker.end circle{fill:#455a64}
svg .marker.end.fined circle{fill:var(--limit)}
svg .marker text{text-anchor:middle;font-weight:700;fill:#1b1f24}
svg .scale line{stroke:#4a525c;stroke-width:3}
svg .scale text{text-anchor:end}
.legend{display:flex;flex-wrap:wrap;gap:4px 18px;list-style:none;margin:8px 0 0;padding:0;font-size:.9em}
.key{display:inline-block;width:26px;height:12px;margin-right:6px;vertical-align:middle;border-radius:2px}
.key.speed{background:var(--speed);height:3px}
.key.average{background:var(--average);height:5px}
.key.limit{border-top:3px dashed var(--limit);height:0}
.key.above{background:var(--above);border:1px solid rgba(229,57,53,.4)}
.key.suggested{border-top:3px dotted var(--suggested);height:0}
.key.gantry{background:#6a1b9a;width:4px}
.key.signal{background:var(--signal);height:2px}
.key.band{background:var(--band);border:1px solid rgba(46,125,50,.4)}
.key.band.fined{background:var(--bandf);border-color:rgba(229,57,53,.4)}
.note{color:#5b6470;font-size:.9em;margin:8px 0 0}
.places{margin:8px 0 0;padding-left:20px}
.places li{margin:4px 0}
a{color:#1f5fb8}
@media (max-width:640px){
 body{font-size:15px}
 main{padding:6px}
 .card{padding:12px 10px;margin:8px 0;border-radius:8px}
 svg.wide{display:none}
 svg.narrow{display:block}
 thead{display:none}
 table,tbody,tr,td{display:block;width:100%}
 tr{border:1px solid #e3e6ea;border-radius:8px;margin:0 0 8px;padding:4px 8px}
 td,td.num{border:0;padding:3px 0;text-align:right;white-space:normal}
 td::before{content:attr(data-label);float:left;margin-right:12px;color:#5b6470;font-size:.85em}
}
)";

}  // namespace

std::string_view reportStyle() { return kStyle; }

}  // namespace sectavel::report
