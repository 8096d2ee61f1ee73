/*
 * Checks the exact bytes an EventWriter puts out, both as JSON lines and as a readable text log.
 * Each test passes a callback that calls the writer to a helper, which runs it on a string stream
 * and returns what was written. The same callback can thus run once per format, and the two
 * outputs are held against separate expectations. A parameterised suite covers the event kinds one
 * by one. The tests after it cover bad UTF-8, a tick's line against the JSON library's own output,
 * the section table and the escaping of control characters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tools/cli/EventWriter.h"

namespace sectavel {
namespace {

using Write = std::function<void(EventWriter&)>;

// Each call makes a new stream and a new writer, so nothing carries over from one format to the
// other. The callback runs once per call and must give the same events each time, since the cases
// run it for JSON and again for text.
std::string written(EventFormat format, const Write& write) {
    std::ostringstream out;
    EventWriter writer(out, format);
    write(writer);
    return out.str();
}

// TickLineIsTheJsonLibrarysOwn also starts from this tick and spells out its grey colour, Tracking
// true and MonitoringActive false, so a change to those three has to be made there too.
TickEvent sampleTick() {
    TickEvent tick;
    tick.Label1 = "97";
    tick.Label1Color = LabelColor::Grey;
    tick.attvel = "104";
    tick.sugg2min = "> 2";
    tick.sugg2km = "96";
    tick.maxspeed = "90";
    tick.Image1 = "ledRosso";
    tick.signal = 40;
    tick.Tracking = true;
    tick.MonitoringActive = false;
    tick.TotalDistance = 3.214;
    return tick;
}

// The two expected strings are the whole output, final line break included. The name becomes part
// of the test's name, so it has to be unique and made of letters, digits or underscores.
struct WriteCase {
    const char* name;
    Write write;
    std::string json;
    std::string text;
};

class Events : public ::testing::TestWithParam<WriteCase> {};

TEST_P(Events, WriteJsonLinesAndReadableText) {
    const std::string json = written(EventFormat::Json, GetParam().write);
    EXPECT_EQ(json, GetParam().json);
    std::istringstream lines(json);
    // A raw line break inside a text would split its event over two lines, and neither half would
    // parse. accept() returns false instead of throwing, so a bad line is reported and the rest
    // are still checked.
    for (std::string line; std::getline(lines, line);) EXPECT_TRUE(nlohmann::json::accept(line)) << line;

    EXPECT_EQ(written(EventFormat::Text, GetParam().write), GetParam().text);
}

// Times go in as milliseconds and the text log shows seconds in a field nine wide: 12500 becomes "
// 12.500 s". Empty tick texts stay "" in JSON but read "-" in the text log. In the raw strings
// \r\n is the JSON escape itself, so the real line break that ends an event comes from a separate
// ordinary "\n".
INSTANTIATE_TEST_SUITE_P(
    Cases, Events,
    ::testing::Values(
        WriteCase{
            "Tick", [](EventWriter& w) { w.tick(1000, sampleTick()); },
            R"({"t":1000,"event":"tick","Label1":"97","Label1Color":"grey","attvel":"104","sugg2min":"> 2",)"
            R"("sugg2km":"96","maxspeed":"90","Image1":"ledRosso","signal":40,"Tracking":true,"MonitoringActive":false,)"
            R"("TotalDistance":3.214})"
            "\n",
            "    1.000 s  tick     avg 97 grey | speed 104 | next > 2 | advice 96 | limit 90 | signal 40 | tracking on"
            " | monitoring off | 3.214 km | picture ledRosso\n"},
        WriteCase{
            "EmptyTick", [](EventWriter& w) { w.tick(0, TickEvent{}); },
            R"({"t":0,"event":"tick","Label1":"","Label1Color":"white","attvel":"","sugg2min":"","sugg2km":"",)"
            R"("maxspeed":"","Image1":"","signal":0,"Tracking":false,"MonitoringActive":false,"TotalDistance":0.0})"
            "\n",
            "    0.000 s  tick     avg - white | speed - | next - | advice - | limit - | signal 0 | tracking off"
            " | monitoring off | 0.000 km | picture -\n"},
        WriteCase{"BannerWithQuotesLineBreakAndAccent",
                  [](EventWriter& w) { w.banner(12000, "Rilevato \"Tutor\"\r\nvelocità"); },
                  "{\"t\":12000,\"event\":\"banner\",\"text\":\"Rilevato \\\"Tutor\\\"\\r\\nvelocità\"}\n",
                  "   12.000 s  banner   Rilevato \"Tutor\" / velocità\n"},
        WriteCase{"DroppedBanner", [](EventWriter& w) { w.banner(12500, "End", true); },
                  R"({"t":12500,"event":"banner","text":"End","dropped":true})"
                  "\n",
                  "   12.500 s  banner   (dropped) End\n"},
        WriteCase{"HeldBanner", [](EventWriter& w) { w.heldBanner(4000, "GPS signal lost"); },
                  R"({"t":4000,"event":"banner","text":"GPS signal lost","held":true})"
                  "\n",
                  "    4.000 s  banner   (held) GPS signal lost\n"},
        WriteCase{"HeldBannerGone", [](EventWriter& w) { w.heldBanner(9000, ""); },
                  R"({"t":9000,"event":"banner","text":"","held":true})"
                  "\n",
                  "    9.000 s  banner   (held: gone)\n"},
        WriteCase{"SoundPathWithSlashes", [](EventWriter& w) { w.sound(3, "sounds\\start.WAV"); },
                  R"({"t":3,"event":"sound","file":"sounds/start.WAV"})"
                  "\n",
                  "    0.003 s  sound    sounds/start.WAV\n"},
        WriteCase{
            "MessageBoxes",
            [](EventWriter& w) {
                // A CR LF pair becomes one " / " in the text log, not two, while JSON keeps both
                // characters as escapes.
                w.message(61000, "Sectavel", "COMPort closed!\r\nTot journey 12\r\ntime 00:01:01",
                          Buttons::Ok);
                // The button names differ by format: YesNo in JSON, Yes/No in the text log.
                w.message(62000, "Sectavel", "Clear the log?", Buttons::YesNo);
            },
            R"({"t":61000,"event":"message","caption":"Sectavel","text":"COMPort closed!\r\nTot journey 12\r\ntime 00:01:01","buttons":"OK"})"
            "\n"
            R"({"t":62000,"event":"message","caption":"Sectavel","text":"Clear the log?","buttons":"YesNo"})"
            "\n",
            "   61.000 s  message  [Sectavel] COMPort closed! / Tot journey 12 / time 00:01:01 (OK)\n"
            "   62.000 s  message  [Sectavel] Clear the log? (Yes/No)\n"},
        WriteCase{"RecordOpenError",
                  [](EventWriter& w) {
                      w.record(90000, "1", "38621.1;39.4;-120.0;97;25;38621.2");
                      // Backslashes in a path come out as forward slashes in both formats, as for
                      // sound files.
                      w.open(91000, "logs\\SectavelLog.htm");
                      // Seconds are not broken into minutes or hours: 3723456 ms is shown as
                      // 3723.456 s.
                      w.error(3723456, "\"abc\" is not a valid integer value");
                  },
                  R"({"t":90000,"event":"record","key":"1","value":"38621.1;39.4;-120.0;97;25;38621.2"})"
                  "\n"
                  R"({"t":91000,"event":"open","path":"logs/SectavelLog.htm"})"
                  "\n"
                  R"({"t":3723456,"event":"error","text":"\"abc\" is not a valid integer value"})"
                  "\n",
                  "   90.000 s  record   1 = 38621.1;39.4;-120.0;97;25;38621.2\n"
                  "   91.000 s  open     logs/SectavelLog.htm\n"
                  " 3723.456 s  error    \"abc\" is not a valid integer value\n"},
        WriteCase{"Commands",
                  [](EventWriter& w) {
                      w.command(0, "START");
                      // An empty argument differs from none only in the text log, which shows
                      // LIMIT "" here but a bare START above. In JSON both have "argument":"".
                      w.command(10, "LIMIT", "");
                      w.command(20, "PORT", "7");
                  },
                  R"({"t":0,"event":"command","name":"START","argument":""})"
                  "\n"
                  R"({"t":10,"event":"command","name":"LIMIT","argument":""})"
                  "\n"
                  R"({"t":20,"event":"command","name":"PORT","argument":"7"})"
                  "\n",
                  "    0.000 s  command  START\n"
                  "    0.010 s  command  LIMIT \"\"\n"
                  "    0.020 s  command  PORT \"7\"\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A text that is not UTF-8 (a Windows-1252 "à", say, from an old settings file) must not stop
// the replay: it is written as U+FFFD.
TEST(EventWriter, BytesThatAreNotUtf8AreReplaced) {
    std::string json;
    // 0xE0 opens a three-byte UTF-8 sequence, but "!" cannot continue it. Only the one byte is
    // replaced, and the "!" must survive.
    EXPECT_NO_THROW(json = written(EventFormat::Json, [](EventWriter& w) { w.banner(0, "velocit\xE0!"); }));
    EXPECT_EQ(json, "{\"t\":0,\"event\":\"banner\",\"text\":\"velocit\xEF\xBF\xBD!\"}\n");
    // The parser rejects invalid UTF-8, so this also proves that the line can be read back.
    EXPECT_EQ(nlohmann::json::parse(json)["text"], "velocit\xEF\xBF\xBD!");
}

// A tick's line is written without the JSON library's object, and must come out as the library
// writes it: texts that need escapes or are not UTF-8, numbers whose shortest digits are awkward.
TEST(EventWriter, TickLineIsTheJsonLibrarysOwn) {
    // Times must fit an int, because the signal is derived from them. The texts cover valid
    // multi-byte characters, control characters, and a lead byte cut off in mid-text and at the
    // end. The NaN distance has no JSON number, and the library writes it as null.
    struct Variation {
        std::int64_t t;
        std::string text;
        double distance;
    } variations[] = {
        {0, "", 0.0},
        {-5, "> 2", 1e-7},
        {86'400'000, "caff\xC3\xA8 \"q\" \\ /", 61.516546032186334},
        {1, "a\r\nb\t\x01\x7F", 0.048250404325875663},
        {2, "\xE0 bad \xC3", 0.19772110103231821},
        {3, "\xF0\x9F\x9A\x97", 1.3164367751946823e15},
        {4, "100", 1e21},
        {5, "100", std::numeric_limits<double>::quiet_NaN()},
        {6, "100", 123456.0},
    };
    for (const Variation& v : variations) {
        TickEvent tick = sampleTick();
        // The same text goes into all six text fields, so a field that skips the escaping shows
        // up.
        tick.Label1 = tick.attvel = tick.sugg2min = tick.sugg2km = tick.maxspeed = tick.Image1 = v.text;
        tick.TotalDistance = v.distance;
        // Gives the signal both signs: t = -5 makes it 5, and t = 86400000 makes it -86400000.
        tick.signal = -static_cast<int>(v.t);
        // The ordered type keeps keys as inserted, where plain json would sort them. The
        // comparison is byte for byte, so the insertions below must follow the order in which the
        // writer puts the fields.
        nlohmann::ordered_json expected;
        expected["t"] = v.t;
        expected["event"] = "tick";
        for (const char* key : {"Label1", "Label1Color", "attvel", "sugg2min", "sugg2km", "maxspeed", "Image1"})
            expected[key] = std::string(key) == "Label1Color" ? std::string("grey") : v.text;
        expected["signal"] = tick.signal;
        expected["Tracking"] = true;
        expected["MonitoringActive"] = false;
        expected["TotalDistance"] = v.distance;
        // Indent -1 gives the compact one-line form, false leaves non-ASCII characters unescaped,
        // and replace turns bad bytes into U+FFFD where the default handler would throw. dump()
        // adds no line break, hence the "\n".
        EXPECT_EQ(written(EventFormat::Json, [&](EventWriter& w) { w.tick(v.t, tick); }),
                  expected.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
    }
}

TEST(EventWriter, SectionTableLinesUpItsColumns) {
    std::vector<SectionRow> rows(2);
    // Times are days with the time of day as a fraction: day 38621 is 2005-09-26, and 8724 s of
    // 86400 is 02:25:24.
    rows[0].startTime = 38621.0 + (2 * 3600 + 25 * 60 + 24) / 86400.0;
    rows[0].endTime = 38621.0 + (2 * 3600 + 39 * 60 + 24) / 86400.0;
    rows[0].distanceKm = 25.314;
    rows[0].lastAverage = "109";
    rows[0].limit = "110";
    rows[0].exceeded = false;
    // This row's endTime is left unset, which the table shows as "-".
    rows[1].startTime = 38621.0 + (2 * 3600 + 41 * 60) / 86400.0;
    rows[1].distanceKm = 1.5;
    rows[1].lastAverage = "";
    rows[1].limit = "130";
    rows[1].exceeded = true;
    // Rounded to the nearest second: 760.6 s is 12 min 40.6 s and shows as 12:41, where cutting it
    // off would give 12:40.
    rows[1].secondsAbove = 760.6;

    const Write table = [&](EventWriter& w) { w.sectionTable(rows, "km/h"); };
    EXPECT_EQ(
        written(EventFormat::Text, table),
        "\n"
        "Monitored sections\n"
        "  #  start                end                  distance km  average km/h  limit km/h  exceeded  time above limit\n"
        "  1  2005-09-26 02:25:24  2005-09-26 02:39:24       25.314           109         110  no                    0:00\n"
        "  2  2005-09-26 02:41:00  -                          1.500             -         130  yes                  12:41\n");
    // The table belongs to the text log only; the JSON stream gets nothing, not even an empty
    // line.
    EXPECT_EQ(written(EventFormat::Json, table), "");
    EXPECT_EQ(written(EventFormat::Text, [](EventWriter& w) { w.sectionTable({}, "mph"); }),
              "\nMonitored sections: none\n");
}

// The text log is read on a terminal: control characters from outside (a journal field, a limit
// typed with an escape, a right-to-left override) are shown escaped, line breaks still as " / ";
// the JSON stream keeps the texts as they are, in JSON's own escapes.
TEST(EventWriter, TextLogShowsControlCharactersEscaped) {
    const Write write = [](EventWriter& w) {
        w.record(0, "k\x1b[2J", "01/05/26;44.5\xe2\x80\xae;\xc2\x9b" "1m\r\nend");
        w.command(1000, "LIMIT", "1\x07" "30");
    };
    EXPECT_EQ(written(EventFormat::Text, write),
              "    0.000 s  record   k\\x1b[2J = 01/05/26;44.5\\u202e;\\x9b1m / end\n"
              "    1.000 s  command  LIMIT \"1\\x0730\"\n");
    const std::string json = written(EventFormat::Json, write);
    EXPECT_NE(json.find(R"("key":"k\u001b[2J")"), std::string::npos) << json;
    // JSON requires escapes only below U+0020, so the override character stays as its raw bytes
    // here, unlike in the text log.
    EXPECT_NE(json.find("44.5\xe2\x80\xae"), std::string::npos) << json;

    std::vector<SectionRow> rows(1);
    rows[0].lastAverage = "\xe2\x81\xa6" "97";
    rows[0].limit = "\x1b" "130";
    const std::string table = written(EventFormat::Text, [&](EventWriter& w) { w.sectionTable(rows, "km/h"); });
    // The spaces on both sides show that the escaped text stands whole in its column, neither cut
    // nor run into its neighbour.
    EXPECT_NE(table.find(" \\u206697 "), std::string::npos) << table;
    EXPECT_NE(table.find(" \\x1b130 "), std::string::npos) << table;
    EXPECT_NE(table.find(" \\x1b130  -  "), std::string::npos) << table;  // no limit: nothing to exceed
    EXPECT_EQ(table.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace sectavel
