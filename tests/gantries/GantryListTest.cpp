#include "gantries/GantryList.h"

#include "settings/PositionRows.h"
#include "settings/SettingsFile.h"
#include "common/SplitString.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace sectavel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

constexpr const char* kFirstStartRow = "11.818064;44.352975;113;1";
constexpr const char* kLastStartRow = "13.212351;46.034262;178;1";
constexpr const char* kFirstEndRow = "8.735325;44.439812;193;0";
constexpr const char* kLastRow = "13.629739;45.774795;123;0";

std::vector<std::string> rowsOf(const GantryList& list) {
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < list.size(); ++i) rows.push_back(list.row(i));
    return rows;
}

// The position of the first row of kind 0: where the end rows begin.
std::size_t firstEndRowIndex(const std::vector<std::string>& rows) {
    const auto it = std::find_if(rows.begin(), rows.end(), [](const std::string& row) {
        return SplitString(row, ';').back() == "0";
    });
    return static_cast<std::size_t>(it - rows.begin());
}

class GantryListTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sectavel-gantries-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        settings_ = folder_ / kSettingsFileName;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    void writeSettings(const std::string& text) const {
        std::ofstream out(settings_, std::ios::binary);
        out << text;
    }
    // The list built from settings.ini, less the built-in rows at its end.
    std::vector<std::string> userRows() const {
        const GantryList list = LoadGantryList(readPositionRows(settings_));
        const std::size_t builtin = builtinGantryRows().size();
        EXPECT_GE(list.size(), builtin);
        std::vector<std::string> rows = rowsOf(list);
        EXPECT_TRUE(std::equal(rows.end() - static_cast<std::ptrdiff_t>(builtin), rows.end(),
                               builtinGantryRows().begin()));
        rows.resize(list.size() - builtin);
        return rows;
    }

    fs::path folder_;
    fs::path settings_;
};

TEST(BuiltinGantryRows, StartRowsThenEndRowsWithTheKnownRowsInPlace) {
    const std::vector<std::string>& rows = builtinGantryRows();
    ASSERT_GE(rows.size(), 7u);
    EXPECT_THAT(std::vector<std::string>(rows.begin(), rows.begin() + 3),
                ElementsAre(kFirstStartRow, "11.804204;44.357264;120;1", "11.800201;44.358923;300;1"));

    const std::size_t firstEnd = firstEndRowIndex(rows);
    ASSERT_GT(firstEnd, 0u);
    ASSERT_LT(firstEnd + 1, rows.size());
    EXPECT_EQ(rows[firstEnd - 1], kLastStartRow);
    EXPECT_EQ(rows[firstEnd], kFirstEndRow);
    EXPECT_EQ(rows[firstEnd + 1], "8.910473;44.473455;197;0");
    EXPECT_EQ(rows.back(), kLastRow);

    // No start row after the first end row, and every row is distinct.
    for (std::size_t i = firstEnd; i < rows.size(); ++i) EXPECT_EQ(SplitString(rows[i], ';').back(), "0") << rows[i];
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), rows.size());
}

TEST(BuiltinGantryRows, EveryRowHasFourFieldsWithinTheNetwork) {
    for (const std::string& row : builtinGantryRows()) {
        const StringArray fields = SplitString(row, ';');
        ASSERT_EQ(fields.size(), 4u) << row;
        const double longitude = std::stod(fields[0]);
        const double latitude = std::stod(fields[1]);
        const int heading = std::stoi(fields[2]);
        EXPECT_TRUE(longitude >= 7.749301 && longitude <= 16.841246) << row;
        EXPECT_TRUE(latitude >= 40.684246 && latitude <= 46.034262) << row;
        EXPECT_TRUE(heading >= 0 && heading < 360) << row;
    }
}

TEST_F(GantryListTest, WithoutSettingsFileTheListIsTheBuiltinTable) {
    const GantryList list = LoadGantryList(readPositionRows(settings_));
    EXPECT_EQ(rowsOf(list), builtinGantryRows());
    EXPECT_EQ(list.row(0), kFirstStartRow);
    EXPECT_EQ(list.row(list.size() - 1), kLastRow);
    EXPECT_FALSE(fs::exists(settings_));
}

TEST_F(GantryListTest, UserRowsComeFirstInFileOrder) {
    writeSettings(
        "[settaggi]\nvelmax=130\n"
        "[positions]\n"
        "z=10.5;45.1;90;1\n"
        "a=10.6;45.2;270;0\n"
        "[logs]\nk=v\n");
    const GantryList list = LoadGantryList(readPositionRows(settings_));
    EXPECT_EQ(list.size(), builtinGantryRows().size() + 2);
    EXPECT_EQ(list.row(0), "10.5;45.1;90;1");
    EXPECT_EQ(list.row(1), "10.6;45.2;270;0");
    EXPECT_EQ(list.row(2), kFirstStartRow);
}

struct UserRowCase {
    const char* name;
    std::string positions;  // the lines of section [positions]
    std::vector<std::string> expected;
};

void PrintTo(const UserRowCase& c, std::ostream* os) { *os << c.name; }

class UserRowTest : public GantryListTest, public ::testing::WithParamInterface<UserRowCase> {};

TEST_P(UserRowTest, ValuesAreTakenAsTheyStand) {
    writeSettings("[positions]\n" + GetParam().positions);
    EXPECT_EQ(userRows(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, UserRowTest,
    ::testing::Values(
        UserRowCase{"LongValueIsCutTo200Characters", "p=" + std::string(150, '1') + std::string(100, '2') + "\n",
                    {std::string(150, '1') + std::string(50, '2')}},
        UserRowCase{"ValueOfExactly200CharactersStays", "p=" + std::string(200, '9') + "\n", {std::string(200, '9')}},
        UserRowCase{"CopyOfABuiltinRowStays", std::string("p=") + kFirstStartRow + "\n", {kFirstStartRow}},
        UserRowCase{"EntryWithoutValueIsAnEmptyRow", "p=\nq=10.5;45.1;90;1\n", {"", "10.5;45.1;90;1"}},
        UserRowCase{"EverythingAfterTheFirstEqualsSign", "p=a=b;c\n", {"a=b;c"}},
        UserRowCase{"InvalidRowIsLoadedUnchanged", "p=not a gantry\n", {"not a gantry"}},
        UserRowCase{"DuplicateKeysAreAllRows", "p=1.0;2.0;3;1\np=4.0;5.0;6;0\n", {"1.0;2.0;3;1", "4.0;5.0;6;0"}},
        UserRowCase{"KeysDoNotSortTheRows", "p9=9.0;45.0;9;1\np1=1.0;45.0;1;1\np5=5.0;45.0;5;0\n",
                    {"9.0;45.0;9;1", "1.0;45.0;1;1", "5.0;45.0;5;0"}}),
    [](const ::testing::TestParamInfo<UserRowCase>& param) { return param.param.name; });

TEST_F(GantryListTest, PositionsWrittenByTheProgramComeInFileOrder) {
    SettingsFile file = SettingsFile::open(settings_);
    file.writeString("positions", "2", "12.0;44.0;10;1");
    file.writeString("positions", "10", "11.0;44.0;20;1");
    file.writeString("positions", "1", "13.0;44.0;30;0");
    file.writeString("positions", "10", "11.5;44.5;25;1");  // rewritten in place
    EXPECT_THAT(userRows(), ElementsAre("12.0;44.0;10;1", "11.5;44.5;25;1", "13.0;44.0;30;0"));
}

TEST_F(GantryListTest, UnreadableSettingsGiveTheBuiltinRows) {
    fs::create_directory(settings_);  // settings.ini that cannot be read as a file
    EXPECT_EQ(rowsOf(LoadGantryList(readPositionRows(settings_))), builtinGantryRows());
}

}  // namespace
}  // namespace sectavel

namespace sectavel {
namespace {

// A fifth field is the section's own limit in km/h; the first four read as they do without it.
TEST(GantryRecordTest, FifthFieldIsTheSectionsLimit) {
    const struct {
        const char* row;
        int limitKmh;
    } cases[] = {
        {"11.818064;44.352975;113;1", 0},        {"11.818064;44.352975;113;1;130", 130},
        {"11.818064;44.352975;113;0;90", 90},    {"11.818064;44.352975;113;1;", 0},
        {"11.818064;44.352975;113;1;0", 0},      {"11.818064;44.352975;113;1;-50", 0},
        {"11.818064;44.352975;113;1;fast", 0},   {"11.818064;44.352975;113;1; 130", 0},
        {"11.818064;44.352975;113;1;130;x", 130},
    };
    for (const auto& c : cases) {
        const GantryRecord r = parseGantryRow(c.row);
        EXPECT_EQ(r.limitKmh, c.limitKmh) << c.row;
        EXPECT_TRUE(r.placed() && r.headingReadable && r.kindReadable) << c.row;
        EXPECT_DOUBLE_EQ(r.longitude, 11.818064) << c.row;
        EXPECT_DOUBLE_EQ(r.heading, 113.0) << c.row;
    }
}

}  // namespace
}  // namespace sectavel
