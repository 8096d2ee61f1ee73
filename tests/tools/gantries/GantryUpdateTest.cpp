// sectavel-gantries update against a real local HTTP server (overpass_server.py) that answers
// Overpass's POST interface from fixture files: what reaches settings.ini, and that every
// failure leaves the file byte for byte as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/OverpassServer.h"
#include "support/TempFolder.h"

namespace sectavel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Binary mode keeps every byte as it is on disk, which the byte-for-byte comparisons below depend
// on. A file that cannot be opened reads as an empty string, with no error of its own.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file. The stream is a temporary that closes at the end of the statement, so
// the text is out before the program under test is started.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// What one finished run left behind: its exit code and both output streams. A status of -1 means
// that the program did not exit by itself.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Each test runs the real program as a child process on a folder of its own. Only the server and
// its request log are shared, so a test must count requests through requests() and not through
// server_.
class GantryUpdateTest : public ::testing::Test {
protected:
    // One server for every test (python3 takes a while to start on a busy machine); each test
    // looks at the requests that came after it began.
    static void SetUpTestSuite() {
        // The folder comes first because the server's log file is inside it.
        logFolder_ = new testing::TempFolder;
        server_ = new testing::OverpassServer(logFolder_->path() / "requests.jsonl");
    }
    static void TearDownTestSuite() {
        // The reverse of the setup order: the server goes before the folder that holds its log.
        delete server_;
        delete logFolder_;
    }
    // Notes how many requests earlier tests have left in the log. The program gets a subfolder, so
    // that the captured out.txt and err.txt, which lie beside it, are not among the files in its
    // own folder.
    GantryUpdateTest() : firstRequest_(server_->requests().size()) { std::filesystem::create_directory(folder()); }

    std::filesystem::path folder() const { return scratch_.path() / "program"; }
    std::filesystem::path settings() const { return folder() / "settings.ini"; }
    std::string url(const std::string& mode) const { return server_->url(mode); }
    // Skips the entries logged before this test. With 3 earlier requests and 2 from this test, the
    // log holds 5 and the last 2 come back. This relies on the log only growing and on the tests
    // running one after another.
    std::vector<nlohmann::json> requests() const {
        auto all = server_->requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(firstRequest_), all.end()};
    }

    // args goes to the shell unquoted, so one string can carry several options and quotes of its
    // own, as in "--area 'I='". The paths stand in single quotes and must not contain one. Each
    // call overwrites the two output files, so they are read into the result before the next.
    ProgramRun update(const std::string& args) {
        const auto out = scratch_.path() / "out.txt", err = scratch_.path() / "err.txt";
        const std::string command = std::string("'") + SECTAVEL_GANTRIES + "' update --into '" + folder().string() + "' " +
                                    args + " >'" + out.string() + "' 2>'" + err.string() + "'";
        const int raw = std::system(command.c_str());
        // WEXITSTATUS means something only after a normal exit. A program ended by a signal gives
        // -1, which matches none of the codes expected below (0, 1 and 2).
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(out), readFile(err)};
    }

    // Static because GoogleTest builds a new fixture object for each test, while these two must
    // outlast them all.
    static testing::TempFolder* logFolder_;
    static testing::OverpassServer* server_;
    testing::TempFolder scratch_;
    std::size_t firstRequest_;
};
testing::TempFolder* GantryUpdateTest::logFolder_ = nullptr;
testing::OverpassServer* GantryUpdateTest::server_ = nullptr;

// The user's row 150 m behind the northbound start gantry (where the section way passes node 105),
// heading the same way: the imported start row folds into it. The user's row 100 m from the
// southbound start (node 215), facing the other way, takes nothing.
constexpr const char* kSettingsBefore =
    "[settaggi]\n"
    "velmax=130\n"
    "[positions]\n"
    "mine=11.307950;44.515650;20;1\n"
    "osm-77=12.000000;45.000000;90;1\n"
    "other=11.329500;44.560150;20;1\n"
    "[logs]\n"
    "1=46000.5;44.5;11.3;44.6;11.4;12.0;100\n";

// The area is given in lower case, and the program's output, the query and the stored areas line
// must all show IT.
TEST_F(GantryUpdateTest, TheAreasSectionsReplaceTheEarlierImportAndFoldIntoTheUsersRows) {
    writeFile(settings(), kSettingsBefore);
    const ProgramRun run = update("--area it --server " + url("ok/sections.osm"));
    ASSERT_EQ(run.status, 0) << run.err;
    // The count is taken before folding: of these 4 rows one merges into "mine", so 3 are written
    // under osm- names. The second update below counts those 3 as replaced.
    EXPECT_THAT(run.out, HasSubstr("IT: 2 sections, 4 rows"));
    EXPECT_THAT(run.out, HasSubstr("2026-03-01T10:00:00Z"));
    EXPECT_THAT(run.out, HasSubstr("© OpenStreetMap contributors"));

    const std::string after = readFile(settings());
    EXPECT_THAT(after, HasSubstr("mine=11.307950;44.515650;20;1\n"));
    EXPECT_THAT(after, HasSubstr("other=11.329500;44.560150;20;1\n"));
    EXPECT_THAT(after, HasSubstr("1=46000.5;44.5;11.3;44.6;11.4;12.0;100"));
    // The osm- prefix marks a row as imported, so it goes although the new data has nothing at its
    // place. "mine" and "other" lack the prefix and stay.
    EXPECT_THAT(after, Not(HasSubstr("osm-77")));
    EXPECT_THAT(after, Not(HasSubstr("11.308615;44.516911;20;1"))) << "folded into the user's row 150 m away";
    EXPECT_THAT(after, HasSubstr("11.334461;44.567645;20;0"));
    EXPECT_THAT(after, HasSubstr("11.303952;44.508548;200;0"));
    // The two rows are about 100 m apart, but their courses are 200 and 20 degrees, exactly
    // opposite, so the imported row stays a row of its own.
    EXPECT_THAT(after, HasSubstr("11.329620;44.559328;200;1")) << "the user's row near it faces the other way";
    EXPECT_THAT(after, HasSubstr("data=2026-03-01T10:00:00Z"));
    EXPECT_THAT(after, HasSubstr("areas=IT"));

    const auto seen = requests();
    // Must stop the test on failure, as the lines below index seen[0].
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_THAT(seen[0]["agent"].get<std::string>(), HasSubstr("sectavel-gantries/1.7"));
    EXPECT_THAT(seen[0]["encoding"].get<std::string>(), HasSubstr("gzip"));
    EXPECT_EQ(seen[0]["type"], "application/x-www-form-urlencoded");
    const std::string query = seen[0]["query"];
    EXPECT_THAT(query, HasSubstr("area[\"ISO3166-1\"=\"IT\"][admin_level=2]"));
    EXPECT_THAT(query, HasSubstr("relation[\"type\"=\"enforcement\"][\"enforcement\"=\"average_speed\"](area.a)"));
    EXPECT_THAT(query, HasSubstr("out meta;"));

    // A second update with no --area asks for the areas of the last one, and replaces its own rows.
    const ProgramRun again = update("--server " + url("ok/sections.osm"));
    ASSERT_EQ(again.status, 0) << again.err;
    const std::string twice = readFile(settings());
    // The first and the last occurrence are at the same place, so the second update has not added
    // another copy of the row.
    EXPECT_EQ(twice.find("11.334461;44.567645;20;0"), twice.rfind("11.334461;44.567645;20;0"));
    // The comparison stops at [gantries] because that section holds the time of the update, which
    // can differ between two runs.
    EXPECT_EQ(twice.substr(0, twice.find("[gantries]")), after.substr(0, after.find("[gantries]")));
    EXPECT_THAT(again.out, HasSubstr("3 earlier osm- rows replaced"));
}

TEST_F(GantryUpdateTest, ABoxNarrowsTheQueryAndTheRows) {
    // Only the southern half of the fixture: the two rows south of 44.54.
    const ProgramRun run = update("--area IT --bbox 11.2,44.45,11.4,44.54 --server " + url("ok/sections.osm"));
    ASSERT_EQ(run.status, 0) << run.err;
    // No settings file was written beforehand, so the update creates it. With no user's row to
    // fold into, the northbound start row is written here, unlike in the test above. The rows are
    // picked one by one, not by section: these two are the start of one section and the end of the
    // other.
    const std::string after = readFile(settings());
    EXPECT_THAT(after, HasSubstr("11.308615;44.516911;20;1"));
    EXPECT_THAT(after, HasSubstr("11.303952;44.508548;200;0"));
    EXPECT_THAT(after, Not(HasSubstr("11.334461;44.567645;20;0")));
    // The option gives longitude first (west, south, east, north), while Overpass wants south,
    // west, north, east. So 11.2,44.45,11.4,44.54 must arrive as 44.45, 11.2, 44.54, 11.4, here
    // with seven decimals.
    EXPECT_THAT(requests().at(0)["query"].get<std::string>(), HasSubstr("(area.a)(44.4500000,11.2000000,44.5400000,11.4000000)"));
}

TEST_F(GantryUpdateTest, ADryRunTellsWhatItFoundAndWritesNothing) {
    // The added [gantries] section gives the dry run an earlier update to report.
    writeFile(settings(), std::string(kSettingsBefore) + "[gantries]\nupdated=2026-02-01T08:00:00Z\ndata=2026-01-31T23:00:00Z\n");
    const std::string before = readFile(settings());
    const ProgramRun run = update("--area IT --area FR --dry-run --server " + url("ok/sections.osm"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.out, HasSubstr("IT: 2 sections, 4 rows, 4 with a speed limit; OpenStreetMap data of 2026-03-01T10:00:00Z"));
    EXPECT_THAT(run.out, HasSubstr("FR: 2 sections, 4 rows"));
    EXPECT_THAT(run.out, HasSubstr("Last update: 2026-02-01T08:00:00Z, data of 2026-01-31T23:00:00Z"));
    EXPECT_EQ(readFile(settings()), before);
    // A dry run still asks the server, with one request for each area.
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(GantryUpdateTest, ABusyServerIsAskedOnceMoreAfterItsRetryAfter) {
    const ProgramRun run = update("--area IT --server " + url("busy/1/sections.osm"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(run.err, HasSubstr("asks to wait 1 s")) << "a wait is told also when standard error is a file";
    EXPECT_THAT(readFile(settings()), HasSubstr("11.334461;44.567645;20;0"));
    // The number in the mode is the wait in seconds that the server asks for. The first request
    // meets the busy answer, the second follows the wait and gets the data.
    EXPECT_EQ(requests().size(), 2u);
}

// A wait the server asks for is bounded by --timeout like the rest of the update.
TEST_F(GantryUpdateTest, ARetryAfterLongerThanTheTimeoutIsNotWaitedFor) {
    writeFile(settings(), kSettingsBefore);
    const ProgramRun run = update("--area IT --timeout 5 --server " + url("busy/60/sections.osm"));
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_THAT(run.err, HasSubstr("it asks to wait 60 s"));
    EXPECT_EQ(readFile(settings()), kSettingsBefore);
    // 60 s does not fit into the 5 s allowed, so the program gives up without a second request.
    EXPECT_EQ(requests().size(), 1u);
}

// Text from the server is checked before anything is written: a date holding a line break or
// other control characters would break settings.ini or act on the terminal.
TEST_F(GantryUpdateTest, AnAnswerWhoseDateHoldsControlCharactersChangesNothing) {
    for (const char* fixture : {"date_with_line_break.osm", "date_with_controls.osm"}) {
        SCOPED_TRACE(fixture);
        writeFile(settings(), kSettingsBefore);
        const ProgramRun run = update(std::string("--area IT --server ") + url(std::string("ok/") + fixture));
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_THAT(run.err, HasSubstr("the data's date"));
        EXPECT_THAT(run.err, HasSubstr("nothing changed in"));
        EXPECT_EQ(readFile(settings()), kSettingsBefore);
        for (const std::string& text : {run.out, run.err}) {
            EXPECT_THAT(text, Not(HasSubstr("\r"))) << "shown escaped: " << text;
            // These are the UTF-8 bytes of U+202E, which reverses the direction of the text shown,
            // and on the next line of U+009B, a single character that some terminals take as the
            // start of a control sequence.
            EXPECT_THAT(text, Not(HasSubstr("\xe2\x80\xae")));
            EXPECT_THAT(text, Not(HasSubstr("\xc2\x9b")));
        }
    }
}

TEST_F(GantryUpdateTest, AServersRemarkIsShownWithItsControlCharactersEscaped) {
    writeFile(settings(), kSettingsBefore);
    const ProgramRun run = update("--area IT --server " + url("ok/remark_with_escapes.osm"));
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("Query timed out \\x1b]2;owned\\x07\\x1b[2J\\u202e"));
    EXPECT_THAT(run.err, Not(HasSubstr("\x1b")));
    EXPECT_THAT(run.err, Not(HasSubstr("\xe2\x80\xae")));
    EXPECT_EQ(readFile(settings()), kSettingsBefore);
}

// Comment lines, a commented-out row and a line without "=" in [positions] stay, in their
// order, through updates that replace the rows of the one before.
TEST_F(GantryUpdateTest, CommentsInThePositionsSectionOutliveUpdates) {
    const std::string before =
        "[positions]\n"
        "; checked 2025-06\n"
        "mine=11.307950;44.515650;20;1\n"
        ";old=11.0;44.0;90;1\n"
        "osm-77=12.000000;45.000000;90;1\n"
        "a line without an equals sign\n"
        "other=11.329500;44.560150;20;1\n"
        "[logs]\n"
        "1=46000.5;44.5;11.3;44.6;11.4;12.0;100\n";
    writeFile(settings(), before);
    // The first round replaces osm-77, the second the rows that the first one wrote.
    for (int n = 0; n < 2; ++n) ASSERT_EQ(update("--area IT --server " + url("ok/sections.osm")).status, 0);
    const std::string after = readFile(settings());
    const std::size_t checked = after.find("; checked 2025-06\n"), mine = after.find("mine="), old = after.find(";old=11.0;44.0;90;1\n"),
                      line = after.find("a line without an equals sign\n"), other = after.find("other="), imported = after.find("osm-");
    // A line that is not found gives npos, which is larger than any position, so presence is
    // checked before the order is compared.
    ASSERT_NE(checked, std::string::npos) << after;
    ASSERT_NE(old, std::string::npos) << after;
    ASSERT_NE(line, std::string::npos) << after;
    EXPECT_LT(checked, mine);
    EXPECT_LT(mine, old);
    EXPECT_LT(old, line);
    EXPECT_LT(line, other);
    // The first imported row comes after the last of the user's rows.
    EXPECT_LT(other, imported);
    EXPECT_THAT(after, Not(HasSubstr("osm-77")));
    EXPECT_THAT(after, HasSubstr("1=46000.5;44.5;11.3;44.6;11.4;12.0;100"));
}

TEST_F(GantryUpdateTest, ARedirectIsFollowedWithThePost) {
    const ProgramRun run = update("--area IT --server " + url("redirect/ok/sections.osm"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_THAT(readFile(settings()), HasSubstr("11.334461;44.567645;20;0"));
    const auto seen = requests();
    // One request met the redirect and one reached its target. A client that turned the POST into
    // a GET on the way would bring no query the second time.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_THAT(seen[1]["query"].get<std::string>(), HasSubstr("average_speed")) << "the query came again after the redirect";
}

TEST_F(GantryUpdateTest, TheSecondServerIsAskedWhenTheFirstRefuses) {
    const ProgramRun run = update("--area IT --server http://127.0.0.1:1/api/interpreter --server " + url("ok/sections.osm"));
    ASSERT_EQ(run.status, 0) << run.err;
    // The output names the server that gave the answer, not the first one on the list.
    EXPECT_THAT(run.out, HasSubstr(url("ok/sections.osm")));
    EXPECT_THAT(readFile(settings()), HasSubstr("11.334461;44.567645;20;0"));
}

// One way for an update to fail. mode is the path given to url(), and requests is how many
// requests this case adds to the log, a repeated one included.
struct Failure {
    const char* name;
    std::string mode;
    const char* extra;    // further options
    const char* message;  // in the message on standard error
    std::size_t requests;
};

TEST_F(GantryUpdateTest, EveryFailureLeavesTheFileAsItWasAndSaysWhy) {
    const std::vector<Failure> failures = {
        {"504, asked once more, 504 again", "gateway/1", "", "the server is busy (HTTP 504)", 2},
        {"a Retry-After too long to wait for", "gateway/100000", "", "it asks to wait 100000 s", 1},
        {"refused", "status/400", "", "the server refused the query (HTTP 400)", 1},
        {"cut off", "truncated/sections.osm", "", "the answer was cut off", 1},
        {"silent", "silent", "--timeout 1", "no answer in time", 1},
        {"100 MB", "huge/100", "--max-mb 4", "the answer is too large", 1},
        {"the query ran out of time", "ok/runtime_error.osm", "", "Query timed out", 1},
        {"not OpenStreetMap data", "ok/not_osm.html", "", "not OpenStreetMap data", 1},
        {"a redirect to a file", "redirect-to/file%3A%2F%2F%2Fetc%2Fpasswd", "", "not a safe connection", 1},
        {"a header of 200 KiB", "bigheader", "", "the server's answer is not HTTP", 1},
        {"no status line", "http09", "", "the server's answer is not HTTP", 1},
    };
    // Written once for all cases: as each must leave the file untouched, the next one starts from
    // the same text.
    writeFile(settings(), kSettingsBefore);
    // A running total, because requests() covers the whole test. The first three cases add 2, 1
    // and 1, so the log must show 2, 3 and 4 requests after them.
    std::size_t expected = 0;
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        const ProgramRun run = update(std::string("--area IT ") + f.extra + " --server " + url(f.mode));
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_THAT(run.err, HasSubstr(f.message));
        EXPECT_THAT(run.err, HasSubstr("nothing changed in"));
        EXPECT_EQ(readFile(settings()), kSettingsBefore);
        expected += f.requests;
        EXPECT_EQ(requests().size(), expected);
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder())) files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"settings.ini"}) << "no temporary file left";
}

// A server whose certificate nobody vouches for (self-signed) is not taken at its word.
TEST_F(GantryUpdateTest, AnHttpsServerWithACertificateThatCannotBeVerifiedIsRefused) {
    const auto pem = scratch_.path() / "server.pem";
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1"
                             " -keyout '" + pem.string() + "' -out '" + pem.string() + ".crt' >/dev/null 2>&1 && cat '" +
                             pem.string() + ".crt' >> '" + pem.string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << "openssl";
    // This server has a log of its own, so its requests are read from it directly and not through
    // requests().
    const testing::OverpassServer secure(scratch_.path() / "secure.jsonl", pem.string());
    writeFile(settings(), kSettingsBefore);
    const ProgramRun run = update("--area IT --server " + secure.url("ok/sections.osm", "https"));
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("not a safe connection"));
    EXPECT_EQ(readFile(settings()), kSettingsBefore);
    EXPECT_TRUE(secure.requests().empty()) << "no query sent over it";
}

TEST_F(GantryUpdateTest, NoConnectionIsToldPlainly) {
    writeFile(settings(), kSettingsBefore);
    const ProgramRun run = update("--area IT --server http://127.0.0.1:1/api/interpreter");
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(run.err, HasSubstr("no connection"));
    EXPECT_EQ(readFile(settings()), kSettingsBefore);
}

TEST_F(GantryUpdateTest, BadAreasAndBoxesAreRefusedBeforeAnyRequest) {
    // Three letters, a digit, a sign in place of a letter, a box of three numbers, and a box whose
    // west edge 11 lies east of its east edge 10. The empty case has no --area, and the new folder
    // has no earlier update to take areas from.
    for (const char* args : {"--area ITA", "--area 1T", "--area 'I='", "--bbox 1,2,3", "--bbox 11,44,10,45", ""}) {
        SCOPED_TRACE(args);
        const ProgramRun run = update(std::string(args) + " --server " + url("ok/sections.osm"));
        // Wrong usage exits with 2, while an update that was tried and failed exits with 1.
        EXPECT_EQ(run.status, 2);
    }
    EXPECT_TRUE(requests().empty());
}

}  // namespace
}  // namespace sectavel
