/*
 * Checks how journal record strings become the HTML report, from single table rows to the bytes of
 * the finished page. The table tests call buildLogTable alone and compare its whole text or look
 * for fragments; the full path goes on through buildReportPage and then reportFileBytes, which
 * turns the UTF-8 text into Windows-1252. The last two tests start from a settings file read with
 * SimpleIni, whose keys are sorted by load order before their order is relied on. The one that
 * adds a record saves to a temporary path, so the settings file they share stays as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "journal/JournalReport.h"
#include "journal/JourneyRecord.h"

// The settings file as bytes, its reader's template bodies compiled into this test.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace sectavel {
namespace {

// With no host the expected links go to openstreetmap.org and need no key.
const MapService kNoHost{};
// With a host the links go to its /staticmap path and carry the key as a parameter.
const MapService kHost{"maps.example.org", "KEY"};

// Field order: start time, start latitude and longitude, end latitude and longitude, average
// speed, distance, end time. The row joins the first and the eighth into its period, "10:00:00 -
// 10:06:00", so the end time comes last here but first cell in the table.
constexpr const char* kRecord = "01/01/24 10:00:00;44.5;11.3;44.6;11.5;124;12;01/01/24 10:06:00";

// The blank between the last two header cells is part of the expected text, because the tables are
// compared character by character.
constexpr const char* kEnglishKmh =
    R"(<table border="1" width="100%"><tr><td>period</td><td>Start position</td><td>Stop position</td>)"
    R"(<td>average speed Kmh</td> <td>Km traveled</td> </tr>)";
constexpr const char* kEnglishMph =
    R"(<table border="1" width="100%"><tr><td>period</td><td>Start position</td><td>Stop position</td>)"
    R"(<td>average speed Mph</td> <td>Km traveled</td> </tr>)";
// The accented letter is UTF-8 here: buildLogTable returns UTF-8, and the change to one byte per
// character comes only with reportFileBytes.
constexpr const char* kItalian =
    R"(<table border="1" width="100%"><tr><td>periodo</td><td>posizione start</td><td>posizione stop</td>)"
    R"(<td>velocità media</td> <td>km percorsi</td> </tr>)";

// The distance cell links to both points in one map, the green start marker and the red stop
// marker joined by "|".
constexpr const char* kRowWithHost =
    R"(<tr><td>01/01/24 10:00:00 - 01/01/24 10:06:00</td>)"
    R"(<td><a title="44.5,11.3" href="http://maps.example.org/staticmap?markers=44.5,11.3,green)"
    R"(&maptype=mobile&size=300x300&key=KEY&sensor=false"> start </a></td>)"
    R"(<td><a title="44.6,11.5" href="http://maps.example.org/staticmap?markers=44.6,11.5,red)"
    R"(&maptype=mobile&size=300x300&key=KEY&sensor=false"> stop </a> </td>)"
    R"(<td><b> 124</b></td>)"
    R"(<td><a href="http://maps.example.org/staticmap?markers=44.5,11.3,green|44.6,11.5,red)"
    R"(&maptype=mobile&size=300x300&key=KEY&sensor=false">12</a></td></tr>)";

// Each position appears twice in its link, once as the marker (mlat, mlon) and once as the centre
// of the map after "#map=15/". The distance link holds both points in one route value, so its ","
// and ";" are encoded as %2C and %3B.
constexpr const char* kRowOpenStreetMap =
    R"(<tr><td>01/01/24 10:00:00 - 01/01/24 10:06:00</td>)"
    R"(<td><a title="44.5,11.3" href="https://www.openstreetmap.org/?mlat=44.5&mlon=11.3#map=15/44.5/11.3">)"
    R"( start </a></td>)"
    R"(<td><a title="44.6,11.5" href="https://www.openstreetmap.org/?mlat=44.6&mlon=11.5#map=15/44.6/11.5">)"
    R"( stop </a> </td>)"
    R"(<td><b> 124</b></td>)"
    R"(<td><a href="https://www.openstreetmap.org/directions?route=44.5%2C11.3%3B44.6%2C11.5">12</a></td></tr>)";

// Without an end position there is nothing to link to: the stop cell shows a struck-out word and
// N/A, and the distance is plain text.
constexpr const char* kRowNoEnd =
    R"(<tr><td>01/01/24 11:00:00 - 01/01/24 11:01:00</td>)"
    R"(<td><a title="44.5,11.3" href="https://www.openstreetmap.org/?mlat=44.5&mlon=11.3#map=15/44.5/11.3">)"
    R"( start </a></td>)"
    R"(<td> <strike>stop</strike>  N/A</td><td><b> 97</b></td><td>1</td></tr>)";

// One call of buildLogTable and its exact result. The cases are written as plain value lists, so
// the order of these members must match them.
struct TableCase {
    // Becomes the end of the test's name, so it has to be unique in the suite and made of letters,
    // digits or underscores.
    const char* name;
    StringArray values;
    bool english;
    bool mph;
    MapService map;
    std::string expected;
};

// Joins the header and the rows without separators and closes the table once, so a difference in
// spacing shows up in the comparison.
std::string table(const char* header, std::initializer_list<const char*> rows) {
    std::string text = header;
    for (const char* row : rows) text += row;
    return text + "</table>";
}

class BuildLogTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(BuildLogTableTest, BuildsThePartsOfThePage) {
    const TableCase& c = GetParam();
    EXPECT_EQ(buildLogTable(c.values, c.english, c.mph, c.map), c.expected);
}

// Without records the result is only a message, whatever the unit or map. An end of "0;0" or a
// missing end means no stop position, and missing fields leave empty cells instead of dropping the
// row. Field text is escaped for the place it lands in: a quote in a latitude becomes &quot; in
// the title but %22 in the link, and "1&x=2" becomes 1&amp;x=2 and 1%26x%3D2. Rows keep the order
// of the values given. The function at the end takes each test's name from its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildLogTableTest,
    ::testing::Values(
        TableCase{"NoRecordsEnglish", {}, true, false, kNoHost, "Logs not found"},
        TableCase{"NoRecordsItalian", {}, false, true, kHost, "Logs non trovati"},
        TableCase{"StaticMapLinks", {kRecord}, true, false, kHost, table(kEnglishKmh, {kRowWithHost})},
        TableCase{"OpenStreetMapWithoutHost",
                  {kRecord},
                  true,
                  false,
                  kNoHost,
                  table(kEnglishKmh, {kRowOpenStreetMap})},
        TableCase{"BlankHostIsNoHost",
                  {kRecord},
                  true,
                  false,
                  MapService{"  ", "KEY"},
                  table(kEnglishKmh, {kRowOpenStreetMap})},
        TableCase{"EndAtZeroZero",
                  {"01/01/24 11:00:00;44.5;11.3;0;0;97;1;01/01/24 11:01:00"},
                  true,
                  false,
                  kNoHost,
                  table(kEnglishKmh, {kRowNoEnd})},
        TableCase{"EnglishMph", {kRecord}, true, true, kNoHost, table(kEnglishMph, {kRowOpenStreetMap})},
        TableCase{
            "ItalianHasNoUnitLabels", {kRecord}, false, true, kNoHost, table(kItalian, {kRowOpenStreetMap})},
        TableCase{"RecordsInGivenOrder",
                  {kRecord, "01/01/24 11:00:00;44.5;11.3;0;0;97;1;01/01/24 11:01:00"},
                  false,
                  false,
                  kNoHost,
                  table(kItalian, {kRowOpenStreetMap, kRowNoEnd})},
        TableCase{
            "HostileFieldsAreEscaped",
            {R"(<script>alert(1)</script>;"onmouseover=alert(1);11.3;0;0;9&9;<b>;x)"},
            true,
            false,
            kNoHost,
            table(
                kEnglishKmh,
                {R"(<tr><td>&lt;script&gt;alert(1)&lt;/script&gt; - x</td>)"
                 R"(<td><a title="&quot;onmouseover=alert(1),11.3" href="https://www.openstreetmap.org/)"
                 R"(?mlat=%22onmouseover%3Dalert%281%29&mlon=11.3#map=15/%22onmouseover%3Dalert%281%29/11.3">)"
                 R"( start </a></td><td> <strike>stop</strike>  N/A</td><td><b> 9&amp;9</b></td>)"
                 R"(<td>&lt;b&gt;</td></tr>)"})},
        TableCase{
            "HostileStopInStaticMapLinks",
            {R"(d1;44.5;11.3;1&x=2;"><i>;90;5;d2)"},
            true,
            false,
            kHost,
            table(
                kEnglishKmh,
                {R"(<tr><td>d1 - d2</td>)"
                 R"(<td><a title="44.5,11.3" href="http://maps.example.org/staticmap?markers=44.5,11.3,green)"
                 R"(&maptype=mobile&size=300x300&key=KEY&sensor=false"> start </a></td>)"
                 R"(<td><a title="1&amp;x=2,&quot;&gt;&lt;i&gt;" href="http://maps.example.org/staticmap)"
                 R"(?markers=1%26x%3D2,%22%3E%3Ci%3E,red&maptype=mobile&size=300x300&key=KEY&sensor=false">)"
                 R"( stop </a> </td><td><b> 90</b></td><td><a href="http://maps.example.org/staticmap)"
                 R"(?markers=44.5,11.3,green|1%26x%3D2,%22%3E%3Ci%3E,red&maptype=mobile&size=300x300)"
                 R"(&key=KEY&sensor=false">5</a></td></tr>)"})},
        TableCase{
            "ShortRecordKeepsItsRow",
            {"01/01/24 10:00:00;44.5;11.3"},
            true,
            false,
            kNoHost,
            table(kEnglishKmh,
                  {R"(<tr><td>01/01/24 10:00:00 - </td>)"
                   R"(<td><a title="44.5,11.3" href="https://www.openstreetmap.org/?mlat=44.5&mlon=11.3)"
                   R"(#map=15/44.5/11.3"> start </a></td>)"
                   R"(<td> <strike>stop</strike>  N/A</td><td><b> </b></td><td></td></tr>)"})},
        TableCase{
            "EmptyValueKeepsItsRow",
            {""},
            true,
            false,
            kNoHost,
            table(kEnglishKmh,
                  {R"(<tr><td> - </td><td><a title="," href="https://www.openstreetmap.org/?mlat=&mlon=)"
                   R"(#map=15//"> start </a></td><td> <strike>stop</strike>  N/A</td><td><b> </b></td>)"
                   R"(<td></td></tr>)"})}),
    [](const ::testing::TestParamInfo<TableCase>& param) { return std::string(param.param.name); });

// A stretch left before its end gantry says so beside its average, in the page's language; a
// record without the mark says nothing more, and an older reader's eight fields stay as they were.
TEST(BuildLogTableLeftTest, AStretchLeftBeforeItsEndGantrySaysSo) {
    // The ninth field, "left", is the mark; the second string is the same record without it.
    const std::string left = "01/05/26 08:00:21;44.5;11.3;44.6;11.4;98;11;01/05/26 08:07:02;left";
    const std::string timed = "01/05/26 08:00:21;44.5;11.3;44.6;11.4;98;11;01/05/26 08:07:02";
    const MapService map;
    EXPECT_NE(buildLogTable({left}, true, false, map).find("<b> 98</b> <i>left before the end gantry</i>"),
              std::string::npos);
    EXPECT_NE(buildLogTable({left}, false, false, map).find("<b> 98</b> <i>uscito prima del portale di fine</i>"),
              std::string::npos);
    EXPECT_EQ(buildLogTable({timed}, true, false, map).find("left before"), std::string::npos);
    // Once the flag is cleared the two records must compare equal, which shows that the mark does
    // not shift or change the eight fields before it.
    JourneyRecord r = parseJourneyRecord(left);
    EXPECT_TRUE(r.leftBeforeEnd);
    r.leftBeforeEnd = false;
    EXPECT_EQ(r, parseJourneyRecord(timed));
}

// A hand-edited journal's controls never act on the page: a right-to-left override (U+202E) would
// show the end of a field reversed, and others hide or reorder text. Each is written visibly.
TEST(BuildLogTableControlsTest, ControlsOfAHandEditedJournalAreShownNotApplied) {
    struct Case {
        const char* name;
        std::string field;
        std::string shown;
    };
    // Some literals are split, as in "\xae" "01", because a hex escape takes every hex digit that
    // follows and would swallow the 01. A control character encoded in UTF-8 is shown by its code
    // point, so C2 9B gives \x9b, while a byte that is not valid UTF-8, such as FF, is shown by
    // its own value.
    const std::vector<Case> cases{
        {"right-to-left override", "98\xe2\x80\xae" "01", "98\\u202e01"},
        {"first strong isolate", "98\xe2\x81\xa8" "01", "98\\u206801"},
        {"right-to-left mark", "98\xe2\x80\x8f", "98\\u200f"},
        {"escape", "98\x1b[8m", "98\\x1b[8m"},
        {"C1 control", "98\xc2\x9b", "98\\x9b"},
        {"not UTF-8", "98\xff", "98\\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The field under test stands sixth, where the average speed belongs, so it comes out
        // between the bold tags.
        const std::string record = "01/05/26 08:00:21;44.5;11.3;44.6;11.4;" + c.field + ";11;01/05/26 08:07:02";
        const std::string table = buildLogTable({record}, true, false, MapService{});
        EXPECT_NE(table.find("<b> " + c.shown + "</b>"), std::string::npos) << table;
        // Finding the visible form is not enough: the raw bytes must be gone from the whole table,
        // not just from the speed cell.
        for (const char* control : {"\xe2\x80\xae", "\xe2\x81\xa8", "\xe2\x80\x8f", "\x1b", "\xc2\x9b", "\xff"})
            EXPECT_EQ(table.find(control), std::string::npos);
    }
}

// Values of up to 200 characters come back unchanged, and longer ones lose their end.
TEST(CutRecordValueTest, KeepsTwoHundredCharactersWhole) {
    EXPECT_EQ(cutRecordValue(std::string(250, 'x')), std::string(200, 'x'));
    EXPECT_EQ(cutRecordValue(std::string(200, 'x')), std::string(200, 'x'));
    EXPECT_EQ(cutRecordValue("short"), "short");
    // The limit counts characters, not bytes: "à" takes two bytes in UTF-8, so 200 of them are the
    // first 400 bytes of the 500 built here.
    std::string accented;
    for (int i = 0; i < 250; ++i) accented += "à";
    EXPECT_EQ(cutRecordValue(accented), accented.substr(0, 400));
    // Here the 200th character starts at byte 200 and ends at byte 201. A cut at 200 bytes would
    // leave half of it and make the value malformed.
    EXPECT_EQ(cutRecordValue(std::string(199, 'x') + "àb"), std::string(199, 'x') + "à");
}

// The title is fixed, while the caption passed to buildReportPage appears in the h2 heading near
// the end.
constexpr const char* kEnglishEmptyPage =
    "<html><head><meta charset=\"windows-1252\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Sectavel</title>\r\n</head><body><img src=\"titoloLog.bmp\"><h3>"
    "Log of observations of velocity:</h3>Logs not found<h2>Sectavel 1.7</h2>"
    "Start, stop and distance link to maps of the positions.<br/>"
    "<a href=\"https://www.openstreetmap.org/copyright\">© OpenStreetMap contributors</a></body></html>";

TEST(ReportPageTest, NoRecordsInEnglish) {
    const std::string page = buildReportPage(buildLogTable({}, true, false, kNoHost), true, "Sectavel 1.7");
    EXPECT_EQ(page, kEnglishEmptyPage);
    // The file: Windows-1252 (© is A9) and one CR LF at the end.
    std::string bytes = kEnglishEmptyPage;
    // The sign is two bytes in UTF-8 and one in Windows-1252, so the expected file is one byte
    // shorter than the page before its line end is added.
    bytes.replace(bytes.find("©"), std::string("©").size(), "\xA9");
    EXPECT_EQ(reportFileBytes(page), bytes + "\r\n");
}

TEST(ReportPageTest, ItalianPageBytesAreWindows1252) {
    const std::string page =
        buildReportPage(buildLogTable({kRecord}, false, false, kHost), false, "Sectavel 1.7");
    const std::string bytes = reportFileBytes(page);
    EXPECT_NE(bytes.find("<h3>Log delle rilevazioni di velocit\xE0:</h3>"), std::string::npos);
    EXPECT_NE(bytes.find("<td>velocit\xE0 media</td>"), std::string::npos);
    EXPECT_EQ(bytes.find("\xC3"), std::string::npos);  // nothing left in UTF-8
    // The closing tags are 14 characters and the CR LF two more, hence 16.
    EXPECT_EQ(bytes.substr(bytes.size() - 16), "</body></html>\r\n");
    EXPECT_TRUE(
        bytes.starts_with("<html><head><meta charset=\"windows-1252\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Sectavel</title>\r\n</head><body>"
                          "<img src=\"titoloLog.bmp\">"));
}

// A browser shows the page as Windows-1252 only when the page says so; what Windows-1252 cannot
// hold is written as a character reference and shows as itself, not as "?".
TEST(ReportPageTest, DeclaresItsEncodingAndKeepsEveryCharacter) {
    // The third and fourth fields are 0, so no stop link is built, and the foreign characters
    // stand in the start and end times. They are U+65E5, U+010D and U+1F697, in decimal 26085, 269
    // and 128663.
    const std::string bytes = reportFileBytes(buildReportPage(
        buildLogTable({"1 \xE6\x97\xA5 \xC4\x8D;44.5;11.3;0;0;97;1;\xF0\x9F\x9A\x97"}, false, false, kNoHost), false,
        "Sectavel \xE2\x82\xAC"));
    EXPECT_NE(bytes.find("<head><meta charset=\"windows-1252\">"), std::string::npos);
    // The "&" of a reference must stay bare. If the text were escaped after the references were
    // made, the page would hold &amp;#26085; and show the code instead of the character.
    EXPECT_NE(bytes.find("<td>1 &#26085; &#269; - &#128663;</td>"), std::string::npos);
    EXPECT_NE(bytes.find("<h2>Sectavel \x80</h2>"), std::string::npos);  // the euro sign has a byte of its own
}

// The service key goes into the links percent-encoded: a key with "&", "=" or blanks cannot add
// parameters or break the link.
TEST(ReportPageTest, MapKeyIsUrlEncodedInTheLinks) {
    // The key mixes characters that matter in a URL with ones that matter in HTML, and ends with a
    // two-byte "à", a slash and a plus. Each byte of "à" is encoded by itself, as %C3%A0.
    const std::string table =
        buildLogTable({kRecord}, true, false, MapService{"maps.example.org", "a&b=c d\"<\xC3\xA0/+"});
    EXPECT_NE(table.find("&key=a%26b%3Dc%20d%22%3C%C3%A0%2F%2B&sensor=false"), std::string::npos);
    // Neither the raw key nor one escaped only for HTML may appear; a browser would turn &amp;
    // back into "&" and split the key there.
    EXPECT_EQ(table.find("a&b"), std::string::npos);
    EXPECT_EQ(table.find("a&amp;b"), std::string::npos);
}

// The caption is plain text and is escaped, unlike the first argument, which is finished markup
// and goes in as it stands.
TEST(ReportPageTest, CaptionIsEscaped) {
    const std::string page = buildReportPage("", true, "A<B");
    EXPECT_NE(page.find("<h2>A&lt;B</h2>"), std::string::npos);
}

// A real settings file: its log entries reach the report in file order (SimpleIni lists keys
// unordered; the load order has to be asked for), also the two records of one second.
TEST(ReportFromSettingsFileTest, RowsFollowTheFileOrder) {
    // The arguments mean UTF-8 on, repeated keys off and multi-line values off. With repeated keys
    // off a name holds one value per section, which is why two records of one second need
    // different keys.
    CSimpleIniA ini(true, false, false);
    ASSERT_EQ(ini.LoadFile(SECTAVEL_TEST_DATA "/journal/settings.ini"), SI_OK);
    // The entries hold pointers to text owned by ini, so ini has to outlive this list.
    CSimpleIniA::TNamesDepend keys;
    ASSERT_TRUE(ini.GetAllKeys("logs", keys));
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    StringArray values;
    // The default "" keeps a null pointer out of cutRecordValue, should a key have no value.
    for (const auto& key : keys) values.push_back(cutRecordValue(ini.GetValue("logs", key.pItem, "")));
    ASSERT_EQ(values.size(), 4u);

    const std::string body = buildLogTable(values, true, false, kNoHost);
    const std::size_t first = body.find("<tr><td>20/05/2024 08:01:10 - 20/05/2024 08:12:40</td>");
    const std::size_t second = body.find("<tr><td>03/06/2024 18:20:00 - 03/06/2024 18:30:05</td>");
    // This record starts in the very second in which the one before it ended.
    const std::size_t third = body.find("<tr><td>03/06/2024 18:30:05 - 03/06/2024 18:30:05</td>");
    const std::size_t fourth = body.find("<tr><td>05/06/2024 06:40:00 - </td>");
    // Checking the last position is enough. std::string::npos is the largest value, so once the
    // fourth row is found, the strict order below can hold only if the other three were found too.
    ASSERT_NE(fourth, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_LT(third, fourth);
    EXPECT_NE(body.find("<td> <strike>stop</strike>  N/A</td><td><b> 97</b></td><td>1</td>"),
              std::string::npos);
}

// A third record in the same second gets a key of its own and survives a save and reload.
TEST(ReportFromSettingsFileTest, RecordsOfOneSecondAreAllKept) {
    CSimpleIniA ini(true, false, false);
    ASSERT_EQ(ini.LoadFile(SECTAVEL_TEST_DATA "/journal/settings.ini"), SI_OK);
    // Without a default GetValue returns null for a missing key. The reference to ini lets the
    // check see the entries as they are at the time of the call.
    const auto exists = [&ini](const std::string& key) {
        return ini.GetValue("logs", key.c_str()) != nullptr;
    };
    // The file already holds this time as a key and again with " #2", so the first free name ends
    // in " #3".
    const std::string key = uniqueRecordKey("03/06/2024 18:30:05", exists);
    EXPECT_EQ(key, "03/06/2024 18:30:05 #3");
    ini.SetValue("logs", key.c_str(),
                 "03/06/2024 18:30:05;43.8801;11.0971;43.9;11.0;60;0;03/06/2024 18:30:05");

    const std::string path = ::testing::TempDir() + "journal-settings.ini";
    ASSERT_EQ(ini.SaveFile(path.c_str()), SI_OK);
    CSimpleIniA reloaded(true, false, false);
    ASSERT_EQ(reloaded.LoadFile(path.c_str()), SI_OK);
    // The reloaded settings are in memory by now, so the file can go before they are checked.
    std::filesystem::remove(path);
    CSimpleIniA::TNamesDepend keys;
    reloaded.GetAllKeys("logs", keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    ASSERT_EQ(keys.size(), 5u);
    // The new entry was added last and is written last, so it must also come last in load order
    // after the reload.
    EXPECT_STREQ(keys.back().pItem, "03/06/2024 18:30:05 #3");
    // The earlier record of the same second keeps its own value; the new one has not overwritten
    // it.
    EXPECT_STREQ(reloaded.GetValue("logs", "03/06/2024 18:30:05 #2"),
                 "03/06/2024 18:30:05;43.8801;11.0971;0;0;97;1;03/06/2024 18:30:05");
}

}  // namespace
}  // namespace sectavel
