// The drive report page and the GPX track, built from a drive made by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <optional>
#include <string>
#include <vector>

#include "journal/JournalReport.h"
#include "tools/report/DriveReport.h"
#include "tools/report/SectionChartData.h"

namespace sectavel {
namespace {

// Looks for exact pieces of markup in the text that driveReportHtml and driveGpx return, so a
// change in the wording, attribute order or number format they write shows up here. Tests mostly
// take the drive from makeDrive, alter a few fields, render it again and search the result.
// element cuts out one row or drawing, so that a match elsewhere on the page does not count, and
// count tells how often a piece occurs in it. The expected numbers follow from the timeline in
// makeDrive, so changing a value there means working them out again. count steps past each match,
// so matches do not overlap and the piece searched for must not be empty.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The text of the element that opens with `open` (up to its first `close`).
std::string element(const std::string& page, const std::string& open, const std::string& close) {
    // An element that is not there gives an empty string, in which any later check that something
    // is absent would pass. Tests therefore also assert that the text is not empty, or look for
    // something that must be in it.
    const auto from = page.find(open);
    if (from == std::string::npos) return {};
    const auto to = page.find(close, from);
    // The third case of a missing closing tag returns the rest of the page. Otherwise the length
    // runs from the opening to the end of the closing tag: an opening at 100 and a 6 character
    // "</svg>" at 400 give 306 characters.
    return page.substr(from, to == std::string::npos ? std::string::npos : to + close.size() - from);
}

// Days as a number, the time of day being the fraction, so a second is 1 / 86400. Local time is
// one hour ahead of the UTC seconds used below, which lets a test tell which of the two clocks was
// printed.
constexpr double kStart = 46027.0 + 8.0 / 24;  // 2026-01-05 08:00 local
constexpr double kLat0 = 44.5, kLon = 11.3;

// Two minutes northbound at 120 km/h, 1 Hz. The fix is missing for the first 5 s and repeated
// once at 60 s (a block the receiver did not renew). A section runs from 10 s to 100 s: its
// average is above the limit of 130 from 40 s to 70 s, back under it, then above again from
// 90 s to the end, at 135.
DriveData makeDrive(bool english = true, bool mph = false) {
    DriveData drive;
    drive.english = english;
    drive.mph = mph;
    const double kmh = 120.0;
    for (int i = 0; i < 120; ++i) {
        DriveSample s;
        // Milliseconds since the start of the drive. The section and the gantries below use the
        // same scale: 10'000 is sample 10.
        s.t = i * 1000;
        s.time = kStart + i / 86400.0;
        s.utcSeconds = 1767596400.0 + i;  // 2026-01-05 07:00:00 UTC
        const bool fix = i >= 5;
        // Only the position is repeated. The clocks of sample 60 go on, so it has its own time of
        // 07:01:00 UTC with the latitude of sample 59.
        const int at = i == 60 ? 59 : i;  // the repeated fix
        s.usable = fix;
        s.signal = fix ? 50 : 0;
        // 120 km/h is 0.0333 km a second, and a degree of latitude is taken as 111.2 km. Sample 5,
        // the first with a fix, lies at 44.5 + 5 * 0.0333 / 111.2 = 44.501499, the latitude the
        // GPX test expects.
        s.latitude = fix ? kLat0 + at * (kmh / 3600.0) / 111.2 : 0.0;
        s.longitude = fix ? kLon : 0.0;
        // In mph the speed is 120 * 0.62 = 74.4, kept with its fraction. The GPX test relies on
        // that to get back to the exact m/s.
        s.speed = fix ? (mph ? kmh * 0.62 : kmh) : 0.0;
        s.mph = mph;
        s.course = 0.0;
        s.limit = mph ? "81" : "130";
        // Both ends are included, so 91 samples are monitored: 10 to 100.
        s.monitoring = i >= 10 && i <= 100;
        if (s.monitoring) {
            // Against the limit of 130 these are below, above, below, above. The mph values round
            // to 78, 87, 79 and 84 against 81, which keeps the same pattern and so the same two
            // shaded stretches.
            const int average = i < 40 ? 125 : i < 70 ? 140 : i < 90 ? 128 : 135;
            s.average = std::to_string(mph ? static_cast<int>(std::lround(average * 0.62)) : average);
            // These texts are not converted for mph. There 110 is above the limit of 81 as well,
            // so in that unit no suggested speed lies below the limit.
            s.suggested = i < 40 ? "131" : i < 70 ? "110" : ">400";
            // Counted from the start of the section in km, in both units: 90 s at 120 km/h makes
            // 3.0 at sample 100, the same as distanceKm below.
            s.totalDistance = (i - 10) * kmh / 3600.0;
        }
        drive.samples.push_back(s);
    }
    DriveSection section;
    section.startT = 10'000;
    section.endT = 100'000;
    section.startTime = kStart + 10 / 86400.0;
    section.endTime = kStart + 100 / 86400.0;
    section.startUtcSeconds = 1767596410.0;
    section.endUtcSeconds = 1767596500.0;
    // The ends of the section are taken from the samples at its start and end times, so they lie
    // exactly on the track. The loop must keep making at least 101 samples for these indexes to
    // exist.
    section.startLatitude = drive.samples[10].latitude;
    section.startLongitude = kLon;
    section.endLatitude = drive.samples[100].latitude;
    section.endLongitude = kLon;
    section.startedAtGantry = section.endedAtGantry = true;
    // The same as the average of the last monitored samples, and above the limit in both units, so
    // the drive as made is fined. Tests of other verdicts overwrite this field or the limit.
    section.finalAverage = mph ? "84" : "135";
    section.limit = mph ? "81" : "130";
    section.mph = mph;
    section.distanceKm = 3.0;
    drive.sections.push_back(section);
    // The gantries have coordinates of their own, away from the fixes: the start gantry is at
    // 44.5301 while the section starts at about 44.5030. A waypoint that took the wrong position
    // would be noticed.
    drive.gantries.push_back({10'000, section.startTime, 1767596410.0, true, 44.5301, 11.3001});
    drive.gantries.push_back({100'000, section.endTime, 1767596500.0, false, 44.5601, 11.3001});
    return drive;
}

// The suggested speed is drawn as the window advises it: never above the limit, also for a drive
// recorded when the window still showed 131 or ">400" against a limit of 130.
TEST(DriveReportTest, SuggestedSpeedDrawnNeverAboveTheLimit) {
    for (const bool mph : {false, true}) {
        SCOPED_TRACE(mph ? "mph" : "km/h");
        const DriveData drive = makeDrive(true, mph);
        const std::vector<report::SectionView> views = report::sectionViews(drive);
        // An assertion, not an expectation, because views[0] is read next.
        ASSERT_EQ(views.size(), 1u);
        const report::SectionSeries series = report::sectionSeries(drive, views[0], report::odometer(drive.samples));
        ASSERT_TRUE(series.limit);
        std::size_t drawn = 0, atLimit = 0, below = 0;
        for (const auto& point : series.suggested) {
            // A sample without a suggested speed leaves an empty point. It must be skipped before
            // the point is dereferenced.
            if (!point) continue;
            ++drawn;
            EXPECT_LE(point->second, *series.limit + 1e-9);
            if (std::fabs(point->second - *series.limit) < 1e-9) {
                ++atLimit;
            } else {
                ++below;
            }
        }
        EXPECT_EQ(drawn, 91u);  // every monitored sample, the ">400" ones at the limit
        // In km/h 61 points are at the limit: 30 from "131" (samples 10 to 39) and 31 from ">400"
        // (samples 70 to 100). In mph it is all 91.
        EXPECT_GT(atLimit, 40u);
        // Left out for mph, where the 110 is itself above the limit of 81 and is drawn at it,
        // which leaves none below.
        if (!mph) {
            EXPECT_EQ(below, 30u);  // the 110 asked while above the limit stays as it was
        }
    }
}

TEST(DriveReportTest, SectionAboveTheLimitIsShadedAndFined) {
    const std::string page = driveReportHtml(makeDrive());
    const std::string chart = element(page, "<svg id=\"section-1-chart\"", "</svg>");
    ASSERT_FALSE(chart.empty());
    // Two stretches above the limit, one line for the limit, both gantries marked.
    EXPECT_EQ(count(chart, "<rect class=\"above\""), 2u);
    // The closing quote is part of the piece searched for, so a longer class name that merely
    // starts with "limit" is not counted.
    EXPECT_EQ(count(chart, "class=\"limit\""), 1u);
    EXPECT_EQ(count(chart, "<g class=\"gantry\">"), 2u);
    EXPECT_NE(chart.find("class=\"speed\""), std::string::npos);
    EXPECT_NE(chart.find("class=\"average\""), std::string::npos);
    EXPECT_NE(chart.find("class=\"suggested\""), std::string::npos);
    // The first shaded stretch covers the second third of the section's 3 km.
    const std::regex rect(R"re(<rect class="above" x="([0-9.]+)" y="[0-9.]+" width="([0-9.]+)")re");
    std::smatch m;
    // Finds the first match only, the stretch from 40 s to 70 s. The match results point into
    // chart, which must outlive m.
    ASSERT_TRUE(std::regex_search(chart, m, rect));
    const double x = std::stod(m[1]), width = std::stod(m[2]);
    // The chart is 800 wide with a margin of 64 on either side, which leaves 672 for the plot.
    // These numbers repeat the layout of the drawing and must change with it.
    const double plotLeft = 64, plotWidth = 800 - 64 - 64;
    // At constant speed a share of the time is the same share of the distance: the stretch starts
    // 30 s into the 90 s, so x is near 64 + 672 / 3 = 288. The tolerance of 0.03 is about 20
    // units, or somewhat under three samples, enough for the edge to fall between two samples.
    EXPECT_NEAR((x - plotLeft) / plotWidth, 30.0 / 90.0, 0.03);
    EXPECT_NEAR(width / plotWidth, 30.0 / 90.0, 0.03);

    const std::string row = element(page, "<tr id=\"summary-section-1\"", "</tr>");
    EXPECT_NE(row.find("class=\"fined\""), std::string::npos);
    EXPECT_NE(row.find("<span class=\"average\">135</span>"), std::string::npos);
    EXPECT_NE(row.find("<span class=\"limit\">130</span>"), std::string::npos);
    EXPECT_NE(row.find("above the limit: fined"), std::string::npos);
    // The phone's drawing of the same chart is there too.
    EXPECT_NE(page.find("<svg id=\"section-1-chart-phone\""), std::string::npos);
}

TEST(DriveReportTest, SectionWithinTheLimitIsNotFined) {
    DriveData drive = makeDrive();
    // The samples keep their averages of 140 and 135, so this also shows that the verdict comes
    // from the section's final average and not from the stretches shaded in the chart.
    drive.sections[0].finalAverage = "130";  // on the limit is not above it
    const std::string row = element(driveReportHtml(drive), "<tr id=\"summary-section-1\"", "</tr>");
    EXPECT_NE(row.find("class=\"ok\""), std::string::npos);
    EXPECT_NE(row.find("within the limit"), std::string::npos);
}

TEST(DriveReportTest, LanguageAndUnitOfTheEndOfTheDrive) {
    struct Case {
        bool english, mph;
        const char *lang, *verdict, *average, *distance;
    };
    // The distance stays in km when the speeds are in mph, and only the language decides between
    // "3.000" and "3,000". The last case looks for the Italian name of the start gantry instead of
    // the verdict.
    for (const Case& c : {Case{true, false, "en", "above the limit: fined", "135</span> km/h", "3.000</span> km"},
                          Case{false, false, "it", "sopra il limite: multa", "135</span> km/h", "3,000</span> km"},
                          Case{true, true, "en", "above the limit: fined", "84</span> mph", "3.000</span> km"},
                          Case{false, true, "it", "Portale di inizio", "84</span> mph", "3,000</span> km"}}) {
        SCOPED_TRACE(std::string(c.lang) + (c.mph ? " mph" : " km/h"));
        const std::string page = driveReportHtml(makeDrive(c.english, c.mph));
        EXPECT_NE(page.find("<html lang=\"" + std::string(c.lang) + "\">"), std::string::npos);
        EXPECT_NE(page.find(c.verdict), std::string::npos);
        EXPECT_NE(page.find(c.average), std::string::npos);
        EXPECT_NE(page.find(c.distance), std::string::npos);
        // In mph, too, the average (78, 87, 79, 84) is twice above the limit of 81.
        EXPECT_EQ(count(element(page, "<svg id=\"section-1-chart\"", "</svg>"), "<rect class=\"above\""), 2u);
    }
}

// The drive's date is the log's own where its RMC sentences gave one, else the run's.
TEST(DriveReportTest, DateOfTheLogElseOfTheRun) {
    struct Case {
        // Days since 1970-01-01: 12784 is 2005-01-01, and 268 days later 13052 is 2005-09-26.
        // Without a value the date comes from the sample times, here 2026-01-05.
        std::optional<std::int64_t> first, last;
        const char* date;
    };
    // One day is written once even though first and last are both set; two different days are
    // written as a range with an en dash.
    for (const Case& c : {Case{std::nullopt, std::nullopt, "2026-01-05"}, Case{13052, 13052, "2005-09-26"},
                          Case{13052, 13053, "2005-09-26 – 2005-09-27"}}) {
        SCOPED_TRACE(c.date);
        DriveData drive = makeDrive();
        drive.firstLogDay = c.first;
        drive.lastLogDay = c.last;
        const std::string page = driveReportHtml(drive);
        EXPECT_NE(page.find("<dd id=\"drive-date\">" + std::string(c.date) + "</dd>"), std::string::npos);
        // Only the date is replaced by the log's. The time of day stays that of the run, 08:00:00,
        // in all three cases.
        EXPECT_NE(page.find("<p>" + std::string(c.date) + " · 08:00:00"), std::string::npos);
    }
}

TEST(DriveReportTest, PageStandsAlone) {
    const std::string page = driveReportHtml(makeDrive());
    // rfind with position 0 can match only at the very start, so this tests how the page begins.
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"), std::string::npos);
    // Each of these would make a browser load or run something, while the page has to show fully
    // as a single file. Plain links with href are allowed.
    for (const char* fetched : {"<script", "<link", "<img", "@import", "url(", "src="})
        EXPECT_EQ(page.find(fetched), std::string::npos) << fetched;
    // Every drawing scales with its box.
    EXPECT_EQ(count(page, "<svg "), count(page, " viewBox=\"0 0 "));
}

TEST(DriveReportTest, SectionEndsLinkToOpenStreetMapAsTheJournalDoes) {
    const DriveData drive = makeDrive();
    const std::string page = driveReportHtml(drive);
    const std::string track = element(page, "<svg id=\"track-sketch\"", "</svg>");
    ASSERT_FALSE(track.empty());
    const DriveSection& s = drive.sections[0];
    char lat[32], lon[32];
    std::snprintf(lat, sizeof lat, "%.6f", s.startLatitude);
    std::snprintf(lon, sizeof lon, "%.6f", s.startLongitude);
    // Built with the function for the journal's links, from coordinates with six decimals, then
    // escaped because the "&" between the parameters stands inside an attribute.
    const std::string href = "<a href=\"" + htmlEscape(openStreetMapLink(lat, lon)) + "\">";
    EXPECT_NE(track.find(href), std::string::npos) << href;
    // Checks the expected link itself against a literal; otherwise a wrong address from the shared
    // function would match on both sides.
    EXPECT_NE(href.find("https://www.openstreetmap.org/?mlat=44."), std::string::npos);
    EXPECT_NE(track.find("class=\"route-section fined\""), std::string::npos);
}

TEST(DriveReportTest, OutsideTextsAreEscaped) {
    DriveData drive = makeDrive();
    // Closes an attribute and a tag, then adds both kinds of quotes, an ampersand, a control byte
    // and, as the UTF-8 bytes e2 80 ae, the right-to-left override U+202E.
    const std::string hostile = "\"><script>alert('x')</script>&\x01\xe2\x80\xae";
    drive.sections[0].limit = hostile;
    drive.sections[0].finalAverage = hostile;
    // The limit is held by each sample as well as by the section, so both are set.
    for (DriveSample& s : drive.samples) s.limit = hostile;
    const std::string page = driveReportHtml(drive), gpx = driveGpx(drive);
    for (const std::string& text : {page, gpx}) {
        EXPECT_EQ(text.find("<script"), std::string::npos);
        EXPECT_EQ(text.find('\x01'), std::string::npos);
        EXPECT_EQ(text.find("\xe2\x80\xae"), std::string::npos);
        EXPECT_NE(text.find("&quot;&gt;&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;\\x01\\u202e"), std::string::npos);
    }
}

TEST(DriveReportTest, MarkupText) {
    // Tab, CR and LF pass unchanged, other control characters become visible codes. The length of
    // 13 keeps the text after the embedded NUL, which would otherwise end it. Literals are split
    // after an escape such as \x07 because a following "d" or "0" would be read as another hex
    // digit.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain", "plain"},
        {"a & b < c > d", "a &amp; b &lt; c &gt; d"},
        {"\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
        {"tab\tline\r\nend", "tab\tline\r\nend"},
        {std::string("nul\0bell\x07" "del\x7f", 13), "nul\\x00bell\\x07del\\x7f"},
        {"130\xe2\x80\xae" "021 \xc2\x85", "130\\u202e021 \\x85"},  // right-to-left override, NEL
        {"Velocità media", "Velocità media"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(markupText(in), out) << in;
}

TEST(DriveGpxTest, OneTrackOfTheUsableFixesWithTimeAndSpeed) {
    const std::string gpx = driveGpx(makeDrive());
    EXPECT_EQ(gpx.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"Sectavel\"", 0), 0u);
    EXPECT_EQ(count(gpx, "<trk>"), 1u);
    // The 5 s without a fix and the repeated fix leave out points but do not break the track into
    // segments.
    EXPECT_EQ(count(gpx, "<trkseg>"), 1u);
    // 120 passes, 5 without a fix, one repeating the fix before it.
    EXPECT_EQ(count(gpx, "<trkpt "), 114u);
    // The first point is sample 5, so the time starts at 07:00:05. The extension holds m/s: 120 /
    // 3.6 = 33.33.
    EXPECT_NE(gpx.find("<trkpt lat=\"44.501499\" lon=\"11.300000\"><time>2026-01-05T07:00:05Z</time>"
                       "<desc>120 km/h</desc><extensions><gpxtpx:TrackPointExtension>"
                       "<gpxtpx:speed>33.33</gpxtpx:speed><gpxtpx:course>0.0</gpxtpx:course>"),
              std::string::npos);
    // Sample 60 falls on a full minute, which must carry over and not be written as second 60.
    EXPECT_EQ(gpx.find("07:00:60Z"), std::string::npos);
    EXPECT_EQ(gpx.find("<time>2026-01-05T07:01:00Z</time>"), std::string::npos);  // the repeat
    // Speeds in m/s whatever the unit shown.
    const std::string mph = driveGpx(makeDrive(true, true));
    // The text rounds 74.4 to 74, but the m/s come from the full value and the factor 0.62: 74.4 /
    // 0.62 / 3.6 = 33.33. Starting from the rounded 74 would give 33.15, and 1.609 km to the mile
    // 33.26.
    EXPECT_NE(mph.find("<desc>74 mph</desc><extensions><gpxtpx:TrackPointExtension><gpxtpx:speed>33.33</gpxtpx:speed>"),
              std::string::npos);
}

TEST(DriveGpxTest, WaypointsForGantriesAndSectionEnds) {
    const std::string gpx = driveGpx(makeDrive());
    // Two gantries and the two ends of the one section.
    EXPECT_EQ(count(gpx, "<wpt "), 4u);
    EXPECT_NE(gpx.find("<wpt lat=\"44.530100\" lon=\"11.300100\"><time>2026-01-05T07:00:10Z</time>"
                       "<name>Start gantry</name>"),
              std::string::npos);
    EXPECT_NE(gpx.find("<name>End gantry</name>"), std::string::npos);
    EXPECT_NE(gpx.find("<name>Start of section 1</name>"), std::string::npos);
    EXPECT_NE(gpx.find("<name>End of section 1: 135 km/h</name><desc>Average 135 km/h, Limit 130 km/h, 3.000 km, "
                       "above the limit: fined</desc>"),
              std::string::npos);
    // Waypoints come before the track, as GPX 1.1 orders them.
    EXPECT_LT(gpx.rfind("</wpt>"), gpx.find("<trk>"));
}

TEST(DriveGpxTest, EmptyDrive) {
    // No samples and no sections: both writers must cope without a first sample to take a date or
    // position from.
    const DriveData drive;
    const std::string gpx = driveGpx(drive), page = driveReportHtml(drive);
    // The track keeps its empty segment, so the file has the same structure as for a real drive.
    EXPECT_NE(gpx.find("<trkseg>\n</trkseg>"), std::string::npos);
    EXPECT_NE(page.find("No section was monitored on this drive."), std::string::npos);
    EXPECT_EQ(page.find("<svg"), std::string::npos);
}

// A limit that is not a whole number (the box emptied, typed over) gives no verdict: the page and
// the track say so in the drive's language, never "within the limit".
TEST(DriveReportTest, LimitThatIsNoNumberGivesNoVerdict) {
    for (const bool english : {true, false}) {
        for (const char* limit : {"", "abc", "12.5"}) {
            SCOPED_TRACE(std::string(english ? "English " : "Italian ") + '"' + limit + '"');
            DriveData drive = makeDrive();
            drive.english = english;
            drive.sections[0].limit = limit;
            // There is a final average of 135 here, so the limit alone is the reason for the
            // missing verdict.
            EXPECT_EQ(sectionVerdict(drive.sections[0]), SectionVerdict::NoLimit);
            const std::string row = element(driveReportHtml(drive), "<tr id=\"summary-section-1\"", "</tr>");
            const std::string gpx = driveGpx(drive);
            const std::string said = english ? "no verdict: the limit is not a whole number"
                                             : "nessun esito: il limite non è un numero intero";
            EXPECT_NE(row.find(said), std::string::npos) << row;
            EXPECT_NE(gpx.find(said), std::string::npos);
            // Both languages are searched whichever one the drive has, so a verdict left in the
            // other language is found too.
            for (const std::string& text : {row, gpx})
                for (const char* verdict : {"within the limit", "entro il limite", "fined", "multa"})
                    EXPECT_EQ(text.find(verdict), std::string::npos) << verdict;
        }
    }
    DriveData drive = makeDrive();
    drive.sections[0].finalAverage = "";
    drive.sections[0].limit = "abc";
    // With neither number usable the missing average is reported first, before the bad limit.
    EXPECT_EQ(sectionVerdict(drive.sections[0]), SectionVerdict::NoAverage);
    drive.sections[0].finalAverage = "131";
    drive.sections[0].limit = "+130";
    // A leading plus sign is accepted: "+130" reads as 130, and 131 is above it.
    EXPECT_EQ(sectionVerdict(drive.sections[0]), SectionVerdict::Fined);
    // As the monitor's light read them: " 130" is 130, "-0" a limit of 0, "0" no average yet.
    drive.sections[0].limit = " 130";
    EXPECT_EQ(sectionVerdict(drive.sections[0]), SectionVerdict::Fined);
    // The limit reads as 0 and not as missing, so the average of 131 is above it.
    drive.sections[0].limit = "-0";
    EXPECT_EQ(sectionVerdict(drive.sections[0]), SectionVerdict::Fined);
    drive.sections[0].finalAverage = "0";
    // An average of 0 counts as none, so it is not compared with the limit of 0, which would make
    // it within the limit.
    EXPECT_EQ(sectionVerdict(drive.sections[0]), SectionVerdict::NoAverage);
}

}  // namespace
}  // namespace sectavel

namespace sectavel {
namespace {

// Gantry rows from OpenStreetMap in the list: the page's footer credits them; else no footer.
TEST(DriveReportTest, GantryDataFromOpenStreetMapIsCreditedInTheFooter) {
    for (const bool english : {true, false}) {
        DriveData drive = makeDrive(english);
        // The flag is off in makeDrive, and its sections and gantries alone do not bring up the
        // footer.
        EXPECT_EQ(driveReportHtml(drive).find("<footer"), std::string::npos);
        drive.openStreetMapGantries = true;
        const std::string footer = element(driveReportHtml(drive), "<footer", "</footer>");
        // The credit is the same English text in both languages.
        EXPECT_NE(footer.find("Gantry data © OpenStreetMap contributors, ODbL"), std::string::npos) << footer;
        EXPECT_NE(footer.find("https://www.openstreetmap.org/copyright"), std::string::npos);
    }
}

}  // namespace
}  // namespace sectavel

namespace sectavel {
namespace {

// The journey record written at the section's end, as the journal keeps it.
constexpr const char* kRecord = "05/01/26 08:00:10=05/01/26 08:00:10;44.5;11.3;44.53;11.3;135;3;05/01/26 08:01:40";

TEST(DriveReportTest, TheJourneyRecordIsToldInFiguresInThePagesLanguage) {
    struct Case {
        bool english, mph;
        const char* average;
        const char* expected;
    } cases[] = {
        {true, false, "135",
         "<p class=\"note record\">Journey record written: from <time>08:00:10</time> to <time>08:01:40</time>, "
         "<span class=\"distance\">3</span> km, average <span class=\"average\">135</span> km/h</p>"},
        {false, false, "135",
         "<p class=\"note record\">Registrazione scritta nel log: dalle <time>08:00:10</time> alle <time>08:01:40</time>, "
         "<span class=\"distance\">3</span> km, media <span class=\"average\">135</span> km/h</p>"},
        {true, true, "84",
         "<p class=\"note record\">Journey record written: from <time>08:00:10</time> to <time>08:01:40</time>, "
         "<span class=\"distance\">3</span> km, average <span class=\"average\">84</span> mph</p>"},
    };
    for (const Case& c : cases) {
        DriveData drive = makeDrive(c.english, c.mph);
        std::string record = kRecord;
        // Puts the average of the case in place of the 135. The semicolons on both sides tie the
        // match to the whole field, and the 5 characters replaced include them. The record holds
        // no unit: "km/h" or "mph" comes from the drive.
        record.replace(record.find(";135;"), 5, std::string(";") + c.average + ";");
        drive.sections[0].record = record;
        const std::string page = driveReportHtml(drive);
        EXPECT_NE(page.find(c.expected), std::string::npos) << element(page, "<p class=\"note record\"", "</p>");
        // The raw line is not shown.
        EXPECT_EQ(page.find("05/01/26 08:00:10="), std::string::npos);
        EXPECT_EQ(page.find("<code>"), std::string::npos);
    }
}

TEST(DriveReportTest, ARecordWithoutAverageOrFiguresShowsDashes) {
    DriveData drive = makeDrive();
    // With this extra field at the end the average is shown as a dash although 135 is still in the
    // record, while the distance of 3 is kept.
    drive.sections[0].record = std::string(kRecord) + ";left";
    std::string page = driveReportHtml(drive);
    EXPECT_NE(page.find("<span class=\"distance\">3</span> km, average <span class=\"average\">-</span> km/h"),
              std::string::npos);
    // What is not a number in a record read back is not shown.
    drive.sections[0].record = "x=a;b;c;d;e;<script>;\"&;z";
    // Letters and markup stand where the figures belong, so both distance and average become
    // dashes and none of the markup reaches the page.
    page = driveReportHtml(drive);
    EXPECT_NE(page.find("<span class=\"distance\">-</span> km, average <span class=\"average\">-</span>"),
              std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(DriveReportTest, TheEndMarkerIsRedOnlyWhereTheSectionIsFined) {
    DriveData drive = makeDrive();
    std::string track = element(driveReportHtml(drive), "<svg id=\"track-sketch\"", "</svg>");
    ASSERT_FALSE(track.empty());
    // The quote after the class name keeps the two forms apart: "marker end" followed by a quote
    // does not match the fined marker, so the counts below add up to one end marker in either
    // state.
    EXPECT_EQ(count(track, "<g class=\"marker end fined\">"), 1u);
    drive.sections[0].finalAverage = "130";  // on the limit: not fined
    track = element(driveReportHtml(drive), "<svg id=\"track-sketch\"", "</svg>");
    EXPECT_EQ(count(track, "<g class=\"marker end fined\">"), 0u);
    EXPECT_EQ(count(track, "<g class=\"marker end\">"), 1u);
    EXPECT_EQ(count(track, "<g class=\"marker start\">"), 1u);
}

}  // namespace
}  // namespace sectavel
