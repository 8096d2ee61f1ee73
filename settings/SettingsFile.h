#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sectavel {

// The settings file could not be written; the file on disk is as it was before the write.
// errorNumber() is the operating system's error (errno), or 0 for a file that could not be read
// and is therefore left as it is; path() is the file.
class SettingsWriteError : public std::runtime_error {
public:
    SettingsWriteError(const std::string& what, std::filesystem::path path, int errorNumber)
        : std::runtime_error(what), path_(std::move(path)), errorNumber_(errorNumber) {}
    const std::filesystem::path& path() const { return path_; }
    int errorNumber() const { return errorNumber_; }

private:
    std::filesystem::path path_;
    int errorNumber_;
};

// settings.ini, opened for one command and closed at its end. Sections and entries keep their
// file order; section and key names compare without regard to case. Values are bytes as they
// stand in the file (no encoding is assumed), except in a file marked as UTF-16 (a byte-order
// mark, LE or BE), which is read as such and written back as UTF-8 with its signature.
//
// Reading never fails: a missing file reads as empty, so every value takes its default. A file
// that exists but is not a settings file this program can read — not a regular file (a folder, a
// FIFO, a device, a link to one), larger than kSettingsFileMaxBytes, malformed UTF-16, or one that cannot be
// read at all — also reads as empty; one holding a NUL byte reads up to it. Either is marked
// unreadable() and is never overwritten: writes to it throw SettingsWriteError. Comment lines,
// also those at the end of the file, and lines the reader cannot use (a "[" line without its
// "]", a line without "=") are written back as they stood, in their place.
//
// Every write is saved at once and atomically (writeFileAtomically): a power cut leaves either
// the old or the new file, never a half one. A write that cannot be saved throws
// SettingsWriteError and leaves the old file whole; so does one that would make the file larger
// than kSettingsFileMaxBytes, which could not be read back. Writing a name or value that would not read
// back as the same entry (a line break, "=" in a key, a key starting with ";", "#" or "[")
// throws std::invalid_argument.
class SettingsFile {
public:
    static SettingsFile open(const std::filesystem::path& file);
    ~SettingsFile();
    SettingsFile(SettingsFile&&) noexcept;
    SettingsFile& operator=(SettingsFile&&) noexcept;

    const std::filesystem::path& path() const;
    // The file exists but could not be read as a settings file: it reads as empty and is left as it is.
    bool unreadable() const;

    // Integer: the value parsed as a whole number; missing, empty or unparsable -> def.
    std::int32_t readInteger(const std::string& section, const std::string& key, std::int32_t def) const;
    // Boolean: on exactly when the first character is "1"; missing or empty -> def.
    bool readBool(const std::string& section, const std::string& key, bool def) const;
    std::string readString(const std::string& section, const std::string& key, const std::string& def) const;

    // The size in bytes the file has once the writes so far are saved.
    std::size_t savedSize() const;

    bool hasSection(const std::string& section) const;
    bool hasKey(const std::string& section, const std::string& key) const;
    // Every entry of a section as key and value, in file order; duplicate keys are all kept.
    std::vector<std::pair<std::string, std::string>> entries(const std::string& section) const;
    // The same, without a copy: visit(key, value) for each entry; the texts live until the next write.
    void forEachEntry(const std::string& section,
                      const std::function<void(std::string_view key, std::string_view value)>& visit) const;

    void writeInteger(const std::string& section, const std::string& key, std::int32_t value);  // decimal
    void writeBool(const std::string& section, const std::string& key, bool value);             // "1"/"0"
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void eraseSection(const std::string& section);
    // Adds an entry after the last one of the section (created when missing), keeping every
    // entry that has the same key.
    void appendEntry(const std::string& section, const std::string& key, const std::string& value);
    // Takes every entry of the section whose key replaced(key) picks out of the file and puts the
    // given entries after the last entry that stays (the section created when missing), each as
    // it is given (a key may repeat); every other entry, comment and unusable line keeps its place
    // and order (those that stood before an entry taken out stand before the next one that stays,
    // else before the new ones). Every new entry is checked before anything changes. Linear in the
    // section's size. Returns how many entries were taken out.
    std::size_t replaceEntries(const std::string& section, const std::function<bool(std::string_view key)>& replaced,
                               const std::vector<std::pair<std::string, std::string>>& entries);
    // Takes the first count entries of a section (file order) out of the file and returns them.
    std::vector<std::pair<std::string, std::string>> takeFirstEntries(const std::string& section, std::size_t count);

    // Several writes saved together: a Batch defers saving until commit(); destroying an
    // uncommitted batch discards nothing already in memory but writes nothing to disk.
    class Batch {
    public:
        explicit Batch(SettingsFile& file);
        ~Batch();
        void commit();  // throws SettingsWriteError
    private:
        SettingsFile& file_;
        bool committed_ = false;
    };

private:
    struct Impl;
    explicit SettingsFile(std::unique_ptr<Impl> impl);
    void saveOrThrow();
    std::unique_ptr<Impl> impl_;
};

inline constexpr const char* kSettingsFileName = "settings.ini";
// The largest settings file that is read; no write makes the file larger.
inline constexpr std::size_t kSettingsFileMaxBytes = std::size_t{16} << 20;

}  // namespace sectavel
