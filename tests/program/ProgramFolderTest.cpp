// Where the program keeps its files, on real folders: a given folder, a build tree or portable
// copy, an installed program with the user's folder by the XDG rules.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "program/ProgramFolder.h"
#include "support/TempFolder.h"

namespace sectavel {
namespace {

namespace fs = std::filesystem;

class ProgramFolderTest : public ::testing::Test {
protected:
    // An installed program: <prefix>/bin/sectavel and <prefix>/share/sectavel/sounds.
    fs::path prefix() const { return root_.path() / "prefix"; }
    fs::path bin() const { return prefix() / "bin"; }
    fs::path installedSounds() const { return prefix() / "share" / "sectavel" / "sounds"; }
    fs::path home() const { return root_.path() / "home"; }

    void SetUp() override {
        fs::create_directories(bin());
        fs::create_directories(installedSounds());
        fs::create_directories(home());
        environment_["HOME"] = home().string();
    }

    ProgramFolders choose(const std::optional<fs::path>& given = std::nullopt) {
        return chooseProgramFolders(given, bin(), [this](const char* name) -> const char* {
            const auto found = environment_.find(name);
            return found == environment_.end() ? nullptr : found->second.c_str();
        });
    }

    sectavel::testing::TempFolder root_;
    std::map<std::string, std::string> environment_;
};

TEST_F(ProgramFolderTest, AnInstalledProgramUsesTheUsersConfigFolderMadeOnFirstStartAndTheInstalledSounds) {
    const fs::path config = root_.path() / "config";
    environment_["XDG_CONFIG_HOME"] = config.string();
    const ProgramFolders folders = choose();
    EXPECT_EQ(folders.program, config / "sectavel");
    EXPECT_TRUE(fs::is_directory(config / "sectavel"));
    EXPECT_EQ(folders.sounds, installedSounds());
    EXPECT_TRUE(fs::is_empty(bin())) << "nothing is written beside the installed program";
}

// The first start makes the user's folder, and ~/.config when missing, for the user alone (0700,
// whatever the umask): it will hold the driver's journeys. The folder is the user's own, which the
// programs keep private; a folder the user named is not.
TEST_F(ProgramFolderTest, TheUsersFolderIsMadeForTheUserAlone) {
    const mode_t savedMask = ::umask(022);
    environment_.erase("XDG_CONFIG_HOME");
    const ProgramFolders folders = choose();
    ::umask(savedMask);
    for (const fs::path& made : {home() / ".config", home() / ".config" / "sectavel"})
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all) << made;
    EXPECT_TRUE(folders.usersOwn);
    EXPECT_FALSE(choose(root_.path() / "given").usersOwn);
}

TEST_F(ProgramFolderTest, WithoutAUsableXdgConfigHomeTheFolderIsUnderDotConfig) {
    for (const char* config : {"", "relative/config"}) {
        environment_["XDG_CONFIG_HOME"] = config;
        EXPECT_EQ(choose().program, home() / ".config" / "sectavel") << '"' << config << '"';
    }
    environment_.erase("XDG_CONFIG_HOME");
    EXPECT_EQ(choose().program, home() / ".config" / "sectavel");
}

TEST_F(ProgramFolderTest, TheExecutablesFolderIsTheProgramFolderWhenSettingsOrSoundsStandThere) {
    environment_["XDG_CONFIG_HOME"] = (root_.path() / "config").string();
    std::ofstream(bin() / "settings.ini") << "[settaggi]\n";
    EXPECT_EQ(choose().program, bin());
    EXPECT_EQ(choose().sounds, installedSounds()) << "no sounds of its own: the installed ones";

    fs::remove(bin() / "settings.ini");
    fs::create_directory(bin() / "sounds");  // the build tree: sounds beside the program
    EXPECT_EQ(choose().program, bin());
    EXPECT_EQ(choose().sounds, bin() / "sounds");
    EXPECT_FALSE(fs::exists(root_.path() / "config")) << "the user's folder is not made";
}

TEST_F(ProgramFolderTest, AGivenFolderIsUsedAsItIsWithItsOwnSoundsWhenItHasThem) {
    const fs::path given = root_.path() / "demo";
    fs::create_directory(given);
    EXPECT_EQ(choose(given).program, given);
    EXPECT_EQ(choose(given).sounds, installedSounds());

    fs::create_directory(given / "sounds");
    EXPECT_EQ(choose(given).sounds, given / "sounds");

    // A build tree without an installed data folder: the sounds beside the program.
    fs::remove_all(prefix() / "share");
    fs::remove(given / "sounds");
    fs::create_directory(bin() / "sounds");
    EXPECT_EQ(choose(given).sounds, bin() / "sounds");
}

TEST_F(ProgramFolderTest, AFolderThatCannotBeMadeIsAClearError) {
    const fs::path file = root_.path() / "a-file";
    std::ofstream(file) << "not a folder";
    environment_["XDG_CONFIG_HOME"] = file.string();
    try {
        choose();
        FAIL() << "no error";
    } catch (const ProgramFolderError& e) {
        EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace sectavel
