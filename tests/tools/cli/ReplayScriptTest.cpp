#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <streambuf>

#include "tools/cli/ReplayScript.h"
#include "support/CaseName.h"

namespace sectavel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

ReplayScript parse(const std::string& text) {
    std::istringstream in(text);
    return parseReplayScript(in);
}

// One item as a short readable line: "0 START", "0 LIMIT \"130\"", "500 block $A\r\n".
std::string describe(const ReplayItem& item) {
    std::string d = std::to_string(item.t) + " ";
    if (item.kind == ReplayItemKind::Block) return d + "block " + item.block;
    d += replayCommandName(item.command);
    if (replayCommandTakesText(item.command)) d += " \"" + item.argument + "\"";
    return d;
}

std::vector<std::string> describe(const ReplayScript& script) {
    std::vector<std::string> lines;
    for (const auto& item : script.items) lines.push_back(describe(item));
    return lines;
}

std::string readData(const std::string& name) {
    std::ifstream in(std::string(SECTAVEL_TEST_DATA) + "/replay/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// "$body*HH" with the checksum a receiver would send.
std::string nmea(std::string_view body) {
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02X", sum);
    return "$" + std::string(body) + "*" + digits;
}

// The same with the checksum in lower-case hexadecimal digits, as some receivers send it.
std::string nmeaLowerHex(std::string_view body) {
    std::string sentence = nmea(body);
    for (std::size_t i = sentence.size() - 2; i < sentence.size(); ++i)
        sentence[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(sentence[i])));
    return sentence;
}

std::string rmc(std::string_view time, std::string_view date = "010124") {
    return nmea("GPRMC," + std::string(time) + ",A,4400.000,N,01100.000,E,50.0,90.0," + std::string(date) + ",,");
}
std::string gga(std::string_view time) {
    return nmea("GPGGA," + std::string(time) + ",,,,,0,,,,,,,,");
}

// A log without dates whose clock goes back thirteen hours every other line: each step back is
// taken for a midnight, so each step is eleven or thirteen hours, a fault of the receiver's clock.
std::string undatedLogGoingBackAndForth(int lines) {
    std::string log;
    for (int i = 0; i < lines; ++i) log += gga(i % 2 == 0 ? "130000" : "000000") + "\n";
    return log;
}

// A log whose cycles are nine minutes apart: gaps, not faults, kept as they are.
std::string logOfLongGaps(int cycles) {
    std::string log;
    for (int i = 0; i < cycles; ++i) {
        const int second = i * 540;
        char time[16];
        std::snprintf(time, sizeof time, "%02d%02d%02d", second / 3600 % 24, second / 60 % 60, second % 60);
        log += gga(time) + "\n";
    }
    return log;
}
const std::string kGsa = nmea("GPGSA,A,3,01,02,03,,,,,,,,,,2.0,1,1.5");

// ---- script form ----------------------------------------------------------------------------

struct ScriptCase {
    const char* name;
    std::string input;
    std::vector<std::string> items;
};

class ScriptGrammar : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptGrammar, ReadsItems) {
    const ReplayScript script = parse(GetParam().input);
    EXPECT_EQ(script.form, ReplayInputForm::Script);
    EXPECT_EQ(describe(script), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptGrammar,
    ::testing::Values(
        ScriptCase{"BlocksOnlyGetStartAtZeroAndExitASecondAfter",
                   "@0\n$GPRMC,a\n$GPGSA,b\n@1000\n$GPRMC,c\n",
                   {"0 START", "0 block $GPRMC,a\r\n$GPGSA,b\r\n", "1000 block $GPRMC,c\r\n", "2000 EXIT"}},
        ScriptCase{"AnyCommandLineMeansNoDefaultStart",
                   "!0 LIMIT 130\n@10\n$A\n!20 STOP\n",
                   {"0 LIMIT \"130\"", "10 block $A\r\n", "20 STOP", "1020 EXIT"}},
        ScriptCase{"GivenExitIsNotRepeatedAndLaterItemsStay",
                   "!0 START\n!500 EXIT\n@900\n$A\n",
                   {"0 START", "500 EXIT", "900 block $A\r\n"}},
        ScriptCase{"CommentsAreSkippedEvenInsideABlock",
                   "# a drive\n\n@0\n$A\n# not sent\n$B\n",
                   {"0 START", "0 block $A\r\n$B\r\n", "1000 EXIT"}},
        ScriptCase{"BlankLinesInsideABlockAreItsText",
                   "@0\n$A\n\n@5\n",
                   {"0 START", "0 block $A\r\n\r\n", "5 block ", "1005 EXIT"}},
        ScriptCase{"SameTimeKeepsFileOrder",
                   "@5\n$A\n!5 STOP\n@5\n$B\n",
                   {"5 block $A\r\n", "5 STOP", "5 block $B\r\n", "1005 EXIT"}},
        ScriptCase{"BoxTextsMayBeEmptyOrCarryBlanks",
                   "!0 LIMIT\n!1 LIMIT \n!2 PORT  7 \n!3 LIMIT\t130\n!4 PORT à1\n",
                   {"0 LIMIT \"\"", "1 LIMIT \"\"", "2 PORT \" 7 \"", "3 LIMIT \"130\"", "4 PORT \"à1\"",
                    "1004 EXIT"}},
        ScriptCase{"BlanksAroundWordsOfACommandLine", "!7   KMHMPH  \t\n", {"7 KMHMPH", "1007 EXIT"}},
        ScriptCase{"CrLfFileGivesTheSameBlocks",
                   "\xEF\xBB\xBF!0 START\r\n@0\r\n$A\r\n$B\r\n",
                   {"0 START", "0 block $A\r\n$B\r\n", "1000 EXIT"}},
        ScriptCase{
            "EveryCommandName",
            "!0 START\n!0 STOP\n!0 AUTO\n!0 KMHMPH\n!0 LANGUAGE\n!0 ALARM\n!0 SETCOMPORT\n!0 RECORDLOG\n"
            "!0 STOPRECORDLOG\n!0 SHOWLOGS\n!0 CLEARLOG\n!0 SAVEPOS\n!0 ABOUT\n!0 EXIT\n",
            {"0 START", "0 STOP", "0 AUTO", "0 KMHMPH", "0 LANGUAGE", "0 ALARM", "0 SETCOMPORT",
             "0 RECORDLOG", "0 STOPRECORDLOG", "0 SHOWLOGS", "0 CLEARLOG", "0 SAVEPOS", "0 ABOUT",
             "0 EXIT"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ScriptGrammar, ItemsNameTheirLines) {
    const ReplayScript script = parse("# drive\n!0 START\n@100\n$A\n");
    ASSERT_EQ(script.items.size(), 3u);
    EXPECT_EQ(script.items[0].line, 2);
    EXPECT_EQ(script.items[1].line, 3);
    EXPECT_EQ(script.items[2].line, 0);  // the EXIT that was added
}

struct ErrorCase {
    const char* name;
    std::string input;
    int line;
    const char* message;
};

class ScriptErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ScriptErrors, NameTheLine) {
    try {
        parse(GetParam().input);
        FAIL() << "no error for " << GetParam().input;
    } catch (const ReplayScriptError& e) {
        EXPECT_EQ(e.line(), GetParam().line);
        EXPECT_THAT(e.message(), HasSubstr(GetParam().message));
        EXPECT_EQ(std::string(e.what()), "line " + std::to_string(GetParam().line) + ": " + e.message());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptErrors,
    ::testing::Values(
        ErrorCase{"LettersForATime", "@abc\n", 1, "bad time \"abc\""},
        ErrorCase{"NegativeTime", "!0 START\n@-5\n", 2, "bad time \"-5\""},
        ErrorCase{"NoTime", "@\n", 1, "missing time"},
        ErrorCase{"CommandGluedToTime", "!1000START\n", 1, "bad time \"1000START\""},
        ErrorCase{"HugeTime", "@1234567890123456\n", 1, "too large"},
        ErrorCase{"TimeBeyondTenDays", "@0\n$A\n!864000001 STOP\n", 3, "beyond ten days"},
        // The cycle 1601 arrives 1601 x 9 minutes after the first: beyond ten days.
        ErrorCase{"LogRunsBeyondTenDays", logOfLongGaps(1602), 1602, "beyond ten days"},
        ErrorCase{"EndlessLineInALog", std::string(70000, '\0'), 1, "longer than 65536 bytes"},
        ErrorCase{"EndlessLineInAScript", "!0 START\r\n@10\r\n" + std::string(70000, '$'), 3,
                  "longer than 65536 bytes"},
        ErrorCase{"TextOnTheBlockLine", "@1000 $GPRMC,a\n", 1, "unexpected text after the time"},
        ErrorCase{"UnknownCommand", "!0 STRAT\n", 1, "unknown command \"STRAT\""},
        ErrorCase{"CommandNamesAreUpperCase", "!0 start\n", 1, "unknown command \"start\""},
        ErrorCase{"NoCommand", "!0   \n", 1, "missing command"},
        ErrorCase{"ArgumentWhereNoneIsTaken", "!0 STOP now\n", 1, "STOP takes no argument"},
        ErrorCase{"TimeGoesBack", "@100\n$A\n@50\n", 3, "time goes back: 50 after 100"},
        ErrorCase{"CommandTimeGoesBack", "@100\n$A\n!99 STOP\n", 3, "time goes back: 99 after 100"},
        ErrorCase{"TextBeforeTheFirstItem", "\n$GPRMC,a\n@0\n", 2, "text before the first @ or ! line"},
        ErrorCase{"TextAfterACommand", "!0 START\n$GPRMC,a\n", 2, "belongs to no block"},
        ErrorCase{"LineNumbersCountCrLfLines", "!0 START\r\n\r\n!x STOP\r\n", 3, "bad time \"x\""},
        ErrorCase{"LineNumbersCountCrLines", "!0 START\r\r!x STOP\r", 3, "bad time \"x\""},
        ErrorCase{"PlainLogWithoutAnyTime", "notes\n" + kGsa + "\n$GPGSV,1,1,00*79\n", 2, "UTC time"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A stream whose device fails after a few bytes, as a file on a failing card would.
class FailingBuffer : public std::streambuf {
protected:
    int_type underflow() override {
        if (served_) throw std::ios_base::failure("device error");
        served_ = true;
        setg(text_, text_, text_ + 5);
        return traits_type::to_int_type(text_[0]);
    }

private:
    char text_[6] = "@0\n$A";
    bool served_ = false;
};

TEST(ScriptErrors, UnreadableInputIsAnError) {
    FailingBuffer buffer;
    std::istream failing(&buffer);
    EXPECT_THROW(parseReplayScript(failing), ReplayScriptError);

    std::ifstream missing("/nonexistent/sectavel/drive.txt");
    EXPECT_THROW(parseReplayScript(missing), ReplayScriptError);
}

// ---- reading as the run goes ----------------------------------------------------------------

// Hands out a text and counts how far it was read.
class CountingBuffer : public std::streambuf {
public:
    explicit CountingBuffer(std::string text) : text_(std::move(text)) {}
    std::size_t read() const { return at_; }

protected:
    std::streamsize xsgetn(char* out, std::streamsize n) override {
        const std::size_t count = std::min(static_cast<std::size_t>(n), text_.size() - at_);
        text_.copy(out, count, at_);
        at_ += count;
        return static_cast<std::streamsize>(count);
    }
    int_type underflow() override {
        return at_ < text_.size() ? traits_type::to_int_type(text_[at_]) : traits_type::eof();
    }
    int_type uflow() override {
        return at_ < text_.size() ? traits_type::to_int_type(text_[at_++]) : traits_type::eof();
    }

private:
    std::string text_;
    std::size_t at_ = 0;
};

std::string hhmmss(int second) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", second / 3600 % 24, second / 60 % 60, second % 60);
    return text;
}

// Each item is given once the input has been read up to it, not after the whole input: a long
// drive is read a bounded stretch ahead of the run.
TEST(ReplayReader, GivesItemsBeforeTheInputIsReadWhole) {
    std::string log, script = "!0 START\n";
    for (int second = 0; second < 10000; ++second) {
        log += rmc(hhmmss(second)) + "\r\n" + kGsa + "\r\n";
        script += "@" + std::to_string(second * 1000) + "\n" + rmc(hhmmss(second)) + "\n";
    }
    for (const std::string& text : {log, script}) {
        ASSERT_GT(text.size(), 500'000u);
        CountingBuffer buffer(text);
        std::istream in(&buffer);
        ReplayReader reader(in);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(reader.next());
        EXPECT_LE(buffer.read(), 2u * 65536u);
        int items = 3;
        while (reader.next()) ++items;
        EXPECT_EQ(items, 10002);  // START, the blocks, EXIT
        EXPECT_EQ(buffer.read(), text.size());
    }
}

struct LateFaultCase {
    const char* name;
    std::string input;
    std::size_t itemsBefore;  // given before the fault is met
    int line;
    std::string message;
};

class LateFault : public ::testing::TestWithParam<LateFaultCase> {};

// A fault late in the input is met after the items before it were given; its line is named.
TEST_P(LateFault, ComesAfterTheItemsBeforeIt) {
    std::istringstream in(GetParam().input);
    ReplayReader reader(in);
    std::size_t given = 0;
    try {
        while (reader.next()) ++given;
        FAIL() << "no error";
    } catch (const ReplayScriptError& e) {
        EXPECT_EQ(given, GetParam().itemsBefore);
        EXPECT_EQ(e.line(), GetParam().line);
        EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateFault,
    ::testing::Values(
        // START and 1601 cycles; the next arrives more than ten days on.
        LateFaultCase{"LogRunsBeyondTenDays", logOfLongGaps(1700), 1602, 1602, "beyond ten days"},
        // The block at 1500 is complete only at the next @ or ! line, the faulty one.
        LateFaultCase{"UnknownCommandLate", "!0 START\n@500\n$A\n@1500\n$B\n!2000 FLY\n", 2, 6, "unknown command"},
        // A log cycle is complete only when the next one starts: the EXIT line ends it.
        LateFaultCase{"LogWithAMarkedLine", "# notes\n" + rmc("080000") + "\n" + rmc("080001") + "\n!5000 EXIT\n", 2, 2,
                      "text before the first @ or ! line"},
        LateFaultCase{"EndlessLineLate", "!0 START\n!10 STOP\n@20\n" + std::string(70000, 'x'), 2, 4,
                      "longer than 65536 bytes"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// ---- plain NMEA logs ------------------------------------------------------------------------

TEST(PlainLog, EmptyInputOnlyStartsAndExits) {
    const ReplayScript script = parse("");
    EXPECT_EQ(script.form, ReplayInputForm::PlainLog);
    EXPECT_THAT(describe(script), ElementsAre("0 START", "1000 EXIT"));
}

// A real Garmin capture: one sentence burst every 2 s, separated by blank lines, with sentences
// that carry no time (RMB, GSA, GSV, BOD, proprietary PGRM*) and GLL whose time is field 5.
TEST(PlainLog, RealCaptureGroupsOneBlockPerReceiverCycle) {
    const std::string file = readData("reno_excerpt_3cycles.nmea");
    const std::vector<std::string> lines = lfLines(file);
    ASSERT_EQ(lines.size(), 39u);

    const ReplayScript script = parse(file);
    EXPECT_EQ(script.form, ReplayInputForm::PlainLog);
    EXPECT_EQ(script.skippedLines, 0);
    ASSERT_EQ(script.items.size(), 5u);
    EXPECT_EQ(describe(script.items.front()), "0 START");
    EXPECT_EQ(describe(script.items.back()), "5000 EXIT");
    for (int cycle = 0; cycle < 3; ++cycle) {
        std::string expected;
        for (int i = 0; i < 12; ++i) expected += lines[cycle * 13 + i] + "\r\n";
        const ReplayItem& block = script.items[1 + cycle];
        EXPECT_EQ(block.kind, ReplayItemKind::Block);
        EXPECT_EQ(block.t, cycle * 2000);
        EXPECT_EQ(block.line, cycle * 13 + 1);
        EXPECT_EQ(block.block, expected);
    }
}

class PlainLogLineEnds : public ::testing::TestWithParam<const char*> {};

TEST_P(PlainLogLineEnds, GiveTheSameBlocks) {
    const std::string file = readData("reno_excerpt_3cycles.nmea");
    const ReplayScript lf = parse(file);
    const ReplayScript other = parse(replaceAll(file, "\n", GetParam()));
    EXPECT_EQ(describe(other), describe(lf));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainLogLineEnds, ::testing::Values("\r\n", "\r", "\r\r\n"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return testing::nameFromText(p.param); });

// The real drive crosses midnight UTC; the file starts with the untimed tail of a cycle.
TEST(PlainLog, MidnightRollsOverToTheNextDay) {
    const ReplayScript script = parse(readData("reno_midnight.nmea"));
    ASSERT_EQ(script.items.size(), 6u);
    const std::vector<std::int64_t> times{0, 2000, 4000, 6000};
    const std::vector<std::string> stamps{"235956", "235958", "000000", "000002"};
    for (std::size_t i = 0; i < times.size(); ++i) {
        const ReplayItem& block = script.items[1 + i];
        EXPECT_EQ(block.t, times[i]);
        EXPECT_THAT(block.block, HasSubstr("$GPRMC," + stamps[i] + ","));
        EXPECT_EQ(block.block.find("$GPRMC,", block.block.find("$GPRMC,") + 1), std::string::npos);
    }
    EXPECT_TRUE(script.items[1].block.starts_with("$GPBOD,,T,,M,,*47\r\n$PGRME"));
    EXPECT_EQ(describe(script.items.back()), "7000 EXIT");
}

struct GroupingCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::int64_t> times;      // arrival of each block
    std::vector<std::size_t> blockSizes;  // sentences per block
    int skipped = 0;
};

class PlainLogGrouping : public ::testing::TestWithParam<GroupingCase> {};

TEST_P(PlainLogGrouping, SplitsCyclesAtTheirTime) {
    std::string input;
    for (const auto& line : GetParam().lines) input += line + "\n";
    const ReplayScript script = parse(input);
    ASSERT_EQ(script.form, ReplayInputForm::PlainLog);
    EXPECT_EQ(script.skippedLines, GetParam().skipped);
    std::vector<std::int64_t> times;
    std::vector<std::size_t> sizes;
    for (const auto& item : script.items) {
        if (item.kind != ReplayItemKind::Block) continue;
        times.push_back(item.t);
        std::size_t count = 0;
        for (std::size_t at = item.block.find("\r\n"); at != std::string::npos;
             at = item.block.find("\r\n", at + 2))
            ++count;
        sizes.push_back(count);
    }
    EXPECT_EQ(times, GetParam().times);
    EXPECT_EQ(sizes, GetParam().blockSizes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainLogGrouping,
    ::testing::Values(
        GroupingCase{"LoggerNotesAreSkipped",
                     {"***** program startup 16:40:33 *****", rmc("120000"), kGsa, "", "   ", rmc("120001")},
                     {0, 1000},
                     {2, 1},
                     1},
        GroupingCase{"UntimedSentencesBeforeTheFirstTimeJoinTheFirstCycle",
                     {kGsa, "$GPGSV,1,1,00*79", rmc("120000"), rmc("120001")},
                     {0, 1000},
                     {3, 1}},
        GroupingCase{
            "FractionalSeconds", {rmc("120000.50"), rmc("120001.00"), rmc("120001")}, {0, 500}, {1, 2}},
        GroupingCase{"AnyTalkerAndGgaGnsGll",
                     {nmea("GNRMC,120000,A,,,,,,,,,"), nmea("GPGGA,120000,,,,,0,,,,,,,,"),
                      nmea("GNGNS,120001,,,,,NN,,,,,,"), nmea("GPGLL,4400.0,N,01100.0,E,120002,A")},
                     {0, 1000, 2000},
                     {2, 1, 1}},
        // As an AC12 sends them: the ZDA clock runs two seconds ahead of the fix.
        GroupingCase{
            "ZdaJoinsTheCycleInProgress",
            {nmea("GPGGA,193221.00,,,,,0,,,,,,,,"), rmc("193221.00"), nmea("GPZDA,193223.00,01,01,2024,,"),
             nmea("GPGGA,193222.00,,,,,0,,,,,,,,"), rmc("193222.00"), nmea("GPZDA,193224.00,01,01,2024,,")},
            {0, 1000},
            {3, 3}},
        GroupingCase{"BadChecksumDoesNotSplit",
                     {rmc("120000"), "$GPRMC,120007,A,,,,,,,,,*00", rmc("120001")},
                     {0, 1000},
                     {2, 1}},
        GroupingCase{"LowerCaseChecksumIsTrusted",
                     {rmc("120000"), nmeaLowerHex("GPGGA,120001,,,,,8,,,,,,,,") /* *6c */, rmc("120002")},
                     {0, 1000, 2000},
                     {1, 1, 1}},
        GroupingCase{"EmptyOrMalformedTimeJoinsTheCycle",
                     {rmc("120000"), "$GPRMC,,V,,,,,,,,,,N*53", nmea("GPGGA,12:00:05,,,,,0,,,,,,,,"),
                      nmea("GPGGA,996000,,,,,0,,,,,,,,"), rmc("120001")},
                     {0, 1000},
                     {4, 1}},
        GroupingCase{
            "GluedSentenceLendsItsTime", {rmc("120000"), kGsa + rmc("120001"), kGsa}, {0, 1000}, {1, 2}},
        GroupingCase{"MidnightWithoutSecondsInBetween",
                     {rmc("235959.5"), rmc("000000.5", "020124"), rmc("000001", "020124")},
                     {0, 1000, 1500},
                     {1, 1, 1}},
        GroupingCase{"DateGivesTheDayOfAStep",
                     {rmc("235958", "010124"), rmc("000001", "020124")},
                     {0, 3000},
                     {1, 1}},
        // Cycles without a date between dated ones cross midnight once, not twice.
        GroupingCase{"UndatedCyclesFollowTheDatedOnes",
                     {rmc("235959"), gga("000000"), gga("000001"), rmc("000002", "020124")},
                     {0, 1000, 2000, 3000},
                     {1, 1, 1, 1}},
        // Before its first fix a receiver may give its own clock's date (status V): not taken.
        GroupingCase{"DateOfAFixOnly",
                     {nmea("GPRMC,120000,V,,,,,,,060180,,"), rmc("120001", "010124")},
                     {0, 1000},
                     {1, 1}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct ClockFaultCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::int64_t> times;  // arrival of each block
    std::vector<std::pair<int, std::string>> notices;  // line, part of the message
};

class PlainLogClockFaults : public ::testing::TestWithParam<ClockFaultCase> {};

// A step back, or one far ahead, moves the run on by the log's cadence, and its line is named.
TEST_P(PlainLogClockFaults, GoOnAtTheCadence) {
    std::string input;
    for (const auto& line : GetParam().lines) input += line + "\n";
    const ReplayScript script = parse(input);
    std::vector<std::int64_t> times;
    for (const auto& item : script.items)
        if (item.kind == ReplayItemKind::Block) times.push_back(item.t);
    EXPECT_EQ(times, GetParam().times);
    ASSERT_EQ(script.notices.size(), GetParam().notices.size());
    for (std::size_t i = 0; i < script.notices.size(); ++i) {
        EXPECT_EQ(script.notices[i].line, GetParam().notices[i].first);
        EXPECT_THAT(script.notices[i].message, HasSubstr(GetParam().notices[i].second));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainLogClockFaults,
    ::testing::Values(
        ClockFaultCase{"StepBack",
                       {rmc("120010"), rmc("120012"), rmc("120011"), rmc("120014")},
                       {0, 2000, 4000, 7000},
                       {{3, "steps back 1 s; the replay takes the cycle 2 s after the one before"}}},
        // A cold boot: the receiver's clock starts a day off, then sets itself.
        ClockFaultCase{"ColdBootJumpsADay",
                       {gga("000343"), gga("000344"), gga("235949"), gga("235950")},
                       {0, 1000, 2000, 3000},
                       {{3, "jumps 86165 s ahead"}}},
        ClockFaultCase{"WeekRolloverAndBack",
                       {rmc("120000", "060419"), rmc("120001", "060419"), rmc("120002", "210899"),
                        rmc("120003", "210899"), rmc("120004", "060419")},
                       {0, 1000, 2000, 3000, 4000},
                       {{3, "steps back 619315199 s"}, {5, "ahead"}}},
        ClockFaultCase{"CadenceIsTheLastStep",
                       {rmc("120000"), rmc("120002"), rmc("130000")},
                       {0, 2000, 4000},
                       {{3, "jumps 3598 s ahead; the replay takes the cycle 2 s after"}}},
        // The date says the clock went back on the same day: no midnight in between.
        ClockFaultCase{"BackOnTheSameDate", {rmc("235959", "010124"), rmc("000001", "010124")}, {0, 1000}, {{2, "back"}}},
        ClockFaultCase{"UndatedBackAndForth", lfLines(undatedLogGoingBackAndForth(4)), {0, 1000, 2000, 3000},
                       {{2, "ahead"}, {3, "ahead"}, {4, "ahead"}}},
        ClockFaultCase{"GapOfNineMinutesIsKept", {rmc("120000"), rmc("120900")}, {0, 540'000}, {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

std::string gsa(std::string_view hdop) {
    return nmea("GPGSA,A,3,01,02,03,04,05,,,,,,,,2.0," + std::string(hdop) + ",1.5");
}
std::string gga(std::string_view time, std::string_view hdop) {
    return nmea("GPGGA," + std::string(time) + ",4400.000,N,01100.000,E,1,05," + std::string(hdop) + ",100.0,M,,M,,");
}
std::string vtg() {
    return nmea("GPVTG,90.0,T,,M,50.0,N,92.6,K,A");
}

// A block as its sentence types, with the HDOP of a GSA or GGA: "GSA 1.2,RMC,GGA 1.2".
std::string blockShape(const std::string& block) {
    std::string shape;
    for (const std::string& line : lfLines(replaceAll(block, "\r\n", "\n"))) {
        if (!shape.empty()) shape += ",";
        shape += line.substr(3, 3);
        const auto fields = [&line] {
            std::vector<std::string> out;
            std::istringstream in(line.substr(0, line.find('*')));
            for (std::string f; std::getline(in, f, ',');) out.push_back(f);
            return out;
        }();
        if (line.substr(3, 3) == "GSA") shape += " " + fields[16];
        if (line.substr(3, 3) == "GGA") shape += " " + fields[8];
    }
    return shape;
}

struct CycleOrderCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> blocks;  // blockShape of each
};

class PlainLogCycleOrder : public ::testing::TestWithParam<CycleOrderCase> {};

// The sentences without a time go with the cycle the receiver sent them in: a GSA sent before
// its RMC is that RMC's, as its HDOP (the GGA's) shows.
TEST_P(PlainLogCycleOrder, KeepsEachGsaWithItsFix) {
    std::string input;
    for (const auto& line : GetParam().lines) input += line + "\n";
    std::vector<std::string> blocks;
    for (const auto& item : parse(input).items)
        if (item.kind == ReplayItemKind::Block) blocks.push_back(blockShape(item.block));
    EXPECT_EQ(blocks, GetParam().blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainLogCycleOrder,
    ::testing::Values(
        CycleOrderCase{"GsaFirst",
                       {gsa("1.2"), rmc("120000"), gga("120000", "1.2"), gsa("1.4"), rmc("120001"),
                        gga("120001", "1.4"), gsa("1.4"), rmc("120002"), gga("120002", "1.4")},
                       {"GSA 1.2,RMC,GGA 1.2", "GSA 1.4,RMC,GGA 1.4", "GSA 1.4,RMC,GGA 1.4"}},
        CycleOrderCase{"GsaLast",
                       {rmc("120000"), gga("120000", "1.2"), gsa("1.2"), rmc("120001"), gga("120001", "1.4"),
                        gsa("1.4"), rmc("120002"), gga("120002", "1.4"), gsa("1.4")},
                       {"RMC,GGA 1.2,GSA 1.2", "RMC,GGA 1.4,GSA 1.4", "RMC,GGA 1.4,GSA 1.4"}},
        // The HDOP changes only at the fourth cycle: the cycles before it wait, and are grouped
        // as it shows; the VTG that ends a cycle stays with it.
        CycleOrderCase{"GsaFirstShownLate",
                       {gsa("1.2"), rmc("120000"), gga("120000", "1.2"), vtg(), gsa("1.2"), rmc("120001"),
                        gga("120001", "1.2"), vtg(), gsa("1.2"), rmc("120002"), gga("120002", "1.2"), vtg(),
                        gsa("0.9"), rmc("120003"), gga("120003", "0.9"), vtg()},
                       {"GSA 1.2,RMC,GGA 1.2,VTG", "GSA 1.2,RMC,GGA 1.2,VTG", "GSA 1.2,RMC,GGA 1.2,VTG",
                        "GSA 0.9,RMC,GGA 0.9,VTG"}},
        // GSA before RMC every second, GGA only every fourth: a second with GGA shows the GSA
        // between its GGA and its RMC, so every GSA goes with the RMC after it.
        CycleOrderCase{"GsaBeforeRmcWithGgaEveryFourthSecond",
                       {gsa("1.1"), rmc("120000"), gga("120001", "1.2"), gsa("1.2"), rmc("120001"), gsa("1.3"),
                        rmc("120002"), gsa("1.4"), rmc("120003"), gsa("1.5"), rmc("120004"), gsa("1.6"),
                        rmc("120005"), gga("120006", "1.7"), gsa("1.7"), rmc("120006"), gsa("1.8"), rmc("120007")},
                       {"GSA 1.1,RMC", "GGA 1.2,GSA 1.2,RMC", "GSA 1.3,RMC", "GSA 1.4,RMC", "GSA 1.5,RMC",
                        "GSA 1.6,RMC", "GGA 1.7,GSA 1.7,RMC", "GSA 1.8,RMC"}},
        // A VTG seen between its RMC and its GGA stays with its RMC when the next cycle opens
        // with a GGA (its RMC lost).
        CycleOrderCase{"SentenceAfterTheTimedOneBeforeItStays",
                       {rmc("120000"), vtg(), gga("120000", "1.2"), gsa("1.2"), rmc("120001"), vtg(),
                        gga("120002", "1.2"), gsa("1.2"), rmc("120002"), vtg()},
                       {"RMC,VTG,GGA 1.2,GSA 1.2", "RMC,VTG", "GGA 1.2,GSA 1.2,RMC,VTG"}},
        // Nothing shows the order (the HDOP never changes): the untimed run closes the cycle before.
        CycleOrderCase{"NothingShowsTheOrder",
                       {gsa("1.2"), rmc("120000"), gga("120000", "1.2"), gsa("1.2"), rmc("120001"),
                        gga("120001", "1.2")},
                       {"GSA 1.2,RMC,GGA 1.2,GSA 1.2", "RMC,GGA 1.2"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A real drive's sentences with each cycle's GSA moved before its RMC: every block holds its own
// GSA, whose HDOP is the block's GGA's, from the first cycle to the last.
TEST(PlainLog, GsaFirstCaptureKeepsEveryGsaWithItsFix) {
    const ReplayScript script = parse(readData("reno_gsa_first.nmea"));
    std::size_t blocks = 0;
    for (const auto& item : script.items) {
        if (item.kind != ReplayItemKind::Block) continue;
        ++blocks;
        const std::string shape = blockShape(item.block);
        EXPECT_TRUE(shape.starts_with("GSA ")) << shape;
        const std::string gsaHdop = shape.substr(4, shape.find(',') - 4);
        EXPECT_THAT(shape, HasSubstr(",GGA " + gsaHdop + ",")) << shape;
        EXPECT_EQ(shape.find("GSA", 1), std::string::npos) << shape;
        EXPECT_EQ(shape.find("RMC"), shape.rfind("RMC")) << shape;
    }
    EXPECT_EQ(blocks, 60u);
    EXPECT_TRUE(script.notices.empty());
}

// ---- --start values ---------------------------------------------------------------------------

struct StartCase {
    const char* text;
    std::optional<double> days;
};

class StartDateTime : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartDateTime, ParsesLocalDateTimes) {
    const auto days = parseStartDateTime(GetParam().text);
    ASSERT_EQ(days.has_value(), GetParam().days.has_value()) << GetParam().text;
    if (days) {
        EXPECT_NEAR(*days, *GetParam().days, 1e-9);
        EXPECT_EQ(formatDayCount(*days), replaceAll(GetParam().text, "T", " "));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartDateTime,
    ::testing::Values(
        StartCase{"2005-09-26T02:25:24", 38621 + (2 * 3600 + 25 * 60 + 24) / 86400.0},
        StartCase{"1900-01-01T00:00:00", 2.0}, StartCase{"2024-02-29T12:00:00", 45351.5},
        StartCase{"9999-12-31T23:59:59", 2958465 + 86399 / 86400.0},
        StartCase{"2023-02-29T00:00:00", std::nullopt}, StartCase{"2024-13-01T00:00:00", std::nullopt},
        StartCase{"2024-04-31T00:00:00", std::nullopt}, StartCase{"2024-01-01T24:00:00", std::nullopt},
        StartCase{"2024-01-01T00:60:00", std::nullopt}, StartCase{"2024-01-01T00:00:60", std::nullopt},
        StartCase{"1899-12-31T00:00:00", std::nullopt}, StartCase{"2024-01-01 00:00:00", std::nullopt},
        StartCase{"2024-1-01T00:00:00", std::nullopt}, StartCase{"2024-01-01T00:00:00Z", std::nullopt},
        StartCase{"", std::nullopt}),
                         [](const ::testing::TestParamInfo<StartCase>& p) { return testing::nameFromText(p.param.text); });

// The second a time falls in once rounded to the millisecond, as the journal and the page show it.
TEST(FormatDayCount, ShowsTheSecondTheTimeFallsIn) {
    EXPECT_EQ(formatDayCount(38621.99999999999), "2005-09-27 00:00:00");
    EXPECT_EQ(formatDayCount(38621.9999999), "2005-09-26 23:59:59");
    EXPECT_EQ(formatDayCount(38621.0 + 1.4 / 86400), "2005-09-26 00:00:01");
    EXPECT_EQ(formatDayCount(38621.0 + 1.6 / 86400), "2005-09-26 00:00:01");
    EXPECT_EQ(formatDayCount(std::numeric_limits<double>::quiet_NaN()), "-");
    EXPECT_EQ(formatDayCount(-1.0), "-");
}

}  // namespace
}  // namespace sectavel
