#include "settings/SettingsFile.h"

#include "common/AtomicFile.h"
#include "common/NumberText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

// The file is taken as bytes: no UTF-8 is assumed, so a file written by a device in its ANSI
// code page ("à" as the byte E0) loads as it stands. The Debian header keeps the reader's
// template bodies behind SI_IMPLEMENTATION; they are compiled here, in the one file that uses them.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace sectavel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";

bool isCommentChar(char c) { return c == ';' || c == '#'; }

// A settings.ini larger than this is not a settings file (a few thousand gantry rows and years of
// journal take well under a megabyte): it is treated as unreadable rather than loaded.
constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;

// Comment lines are handed to the INI reader marked: every comment line of the file gets one
// more ";" in front (";x" -> ";;x", "#x" -> ";#x"), and a line the reader would drop — a "[" line
// without its "]", a line without "=", an empty key — becomes ";" followed by the line as it
// stands. The reader keeps comment lines in front of the entry or section that follows them, so
// such lines keep their place; on writing, the first character of every comment line is taken
// off again and each line reads back as it stood.
enum class LineKind { Blank, Comment, Content };

struct PreparedText {
    std::string text;      // what the INI reader parses
    std::string leading;   // the comment lines that open the file (marked)
    std::string trailing;  // the comment lines after the last entry or section (marked)
};

PreparedText prepareText(std::string_view text) {
    std::vector<std::string> lines;
    std::vector<LineKind> kinds;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size()) pos += text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;

        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos) {
            lines.emplace_back();
            kinds.push_back(LineKind::Blank);
            continue;
        }
        const std::string_view trimmed = line.substr(first);
        bool kept = false;
        if (isCommentChar(trimmed.front())) {
            lines.push_back(";" + std::string(trimmed));
            kinds.push_back(LineKind::Comment);
            continue;
        }
        if (trimmed.front() == '[')
            kept = trimmed.find(']') == std::string_view::npos;
        else
            kept = trimmed.front() == '=' || trimmed.find('=') == std::string_view::npos;
        lines.push_back(kept ? ";" + std::string(line) : std::string(line));
        kinds.push_back(kept ? LineKind::Comment : LineKind::Content);
    }

    PreparedText out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out.text += lines[i];
        out.text += '\n';
    }
    std::size_t leadingEnd = 0;
    for (; leadingEnd < lines.size() && kinds[leadingEnd] == LineKind::Comment; ++leadingEnd) {
        if (leadingEnd > 0) out.leading += '\n';
        out.leading += lines[leadingEnd];
    }
    // The reader drops the comment lines that no entry or section follows: they are kept here.
    std::size_t from = leadingEnd;
    for (std::size_t i = leadingEnd; i < lines.size(); ++i)
        if (kinds[i] == LineKind::Content) from = i + 1;
    while (from < lines.size() && kinds[from] == LineKind::Blank) ++from;
    std::size_t to = lines.size();
    while (to > from && kinds[to - 1] == LineKind::Blank) --to;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) out.trailing += '\n';
        out.trailing += lines[i];
    }
    return out;
}

// A marked comment (lines joined by "\n") written back as the lines stood in the file.
void appendComment(std::string& out, std::string_view comment) {
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = std::min(comment.find('\n', pos), comment.size());
        const std::string_view line = comment.substr(pos, end - pos);
        if (!line.empty()) out.append(line.substr(1));
        out += '\n';
        if (end >= comment.size()) break;
        pos = end + 1;
    }
}

// UTF-16 with its byte-order mark taken off, as UTF-8; nothing when it is not well-formed.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    const auto unit = [&](std::size_t at) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[at]), b = static_cast<unsigned char>(bytes[at + 1]);
        return bigEndian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= bytes.size()) return std::nullopt;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        const auto byte = [](char32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
        if (c < 0x80) {
            out += byte(c);
        } else if (c < 0x800) {
            out += byte(0xC0 | (c >> 6));
            out += byte(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += byte(0xE0 | (c >> 12));
            out += byte(0x80 | ((c >> 6) & 0x3F));
            out += byte(0x80 | (c & 0x3F));
        } else {
            out += byte(0xF0 | (c >> 18));
            out += byte(0x80 | ((c >> 12) & 0x3F));
            out += byte(0x80 | ((c >> 6) & 0x3F));
            out += byte(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The file's text as the reader takes it, or nothing when its bytes cannot be read as text. A
// file marked as UTF-16 (LE or BE) is read as such and is written back as UTF-8 with its
// signature; one marked as UTF-8 keeps its signature. Otherwise the bytes are taken as they stand
// (a device writes its ANSI code page). No text file holds a NUL byte: the text ends there (what
// stands before a zero-filled tail left by a power cut still reads), and damaged is set, so
// that the file is never written over and cut at the NUL.
std::optional<std::string> decodeText(std::string_view bytes, bool& signature, bool& damaged) {
    std::optional<std::string> text;
    if (bytes.starts_with(kUtf8Signature)) {
        signature = true;
        text = std::string(bytes.substr(kUtf8Signature.size()));
    } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        signature = true;
        text = utf16ToUtf8(bytes.substr(2), bytes.front() == '\xFE');
    } else {
        text = std::string(bytes);
    }
    if (text) {
        const std::size_t nul = text->find('\0');
        if (nul != std::string::npos) {
            text->resize(nul);
            damaged = true;
        }
    }
    return text;
}

enum class ReadOutcome { Read, Missing, Failed };

// The bytes of settings.ini when it is a regular file of a sensible size. A folder, a FIFO, a
// device or a link to one is not read at all (a FIFO would block the program, /dev/zero fill its
// memory); it fails, as does a file larger than kMaxFileBytes.
ReadOutcome readWholeFile(const fs::path& file, std::string& bytes) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::Missing : ReadOutcome::Failed;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        return ReadOutcome::Failed;
    }
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            bytes.clear();
            return ReadOutcome::Failed;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxFileBytes) {  // it grew while being read
            ::close(fd);
            bytes.clear();
            return ReadOutcome::Failed;
        }
    }
    ::close(fd);
    return ReadOutcome::Read;
}

// Names and values that would not read back as the same entry (they would end the line, or
// turn the key into a comment or a section line) are refused rather than written.
void checkEntry(const std::string& section, const std::string& key, const std::string& value) {
    const auto hasLineBreak = [](const std::string& s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos; };
    if (hasLineBreak(section) || section.find(']') != std::string::npos)
        throw std::invalid_argument("settings section name cannot be stored: " + section);
    if (key.empty() || hasLineBreak(key) || key.find('=') != std::string::npos || isCommentChar(key.front()) ||
        key.front() == '[')
        throw std::invalid_argument("settings key cannot be stored: " + key);
    if (hasLineBreak(value)) throw std::invalid_argument("settings value cannot be stored under " + key);
}

}  // namespace

struct SettingsFile::Impl {
    fs::path path;
    CSimpleIniA ini{/*isUtf8*/ false, /*multiKey*/ true, /*multiLine*/ false};
    std::string fileComment;      // comment lines that open the file (marked, see prepareText)
    std::string trailingComment;  // comment lines after the last entry or section (marked)
    bool signature = false;     // the file began with a UTF-8 signature; it is written back
    bool unreadable = false;    // the file exists but could not be read: never overwrite it
    int batchDepth = 0;
    bool unsaved = false;

    using Entry = CSimpleIniA::Entry;

    // The entries of one section as (key entry, value) in file order. The reader keeps the
    // entries of a section sorted by key, duplicates in file order; the load order puts them back.
    std::vector<std::pair<const Entry*, const char*>> orderedEntries(const char* section) const {
        std::vector<std::pair<const Entry*, const char*>> out;
        const CSimpleIniA::TKeyVal* keys = ini.GetSection(section);
        if (!keys) return out;
        out.reserve(keys->size());
        for (const auto& kv : *keys) out.emplace_back(&kv.first, kv.second);
        std::sort(out.begin(), out.end(),
                  [](const auto& a, const auto& b) { return a.first->nOrder < b.first->nOrder; });
        return out;
    }

    // The whole file as text: sections and their entries in the order they have in memory (file
    // order, new ones at the end), each entry as key=value, comments kept in front of what they
    // stood before. Duplicate keys stay where they stood.
    std::string serialize() const {
        std::string out;
        if (signature) out += kUtf8Signature;
        bool blankLineDue = false;
        if (!fileComment.empty()) {
            appendComment(out, fileComment);
            blankLineDue = true;
        }

        CSimpleIniA::TNamesDepend sections;
        ini.GetAllSections(sections);
        sections.sort(Entry::LoadOrder());
        // Entries before any section line belong to the unnamed section, which must come first.
        const auto unnamed = std::find_if(sections.begin(), sections.end(), [](const Entry& e) { return *e.pItem == '\0'; });
        if (unnamed != sections.end()) sections.splice(sections.begin(), sections, unnamed);

        for (const Entry& section : sections) {
            if (blankLineDue) out += '\n';
            if (section.pComment) appendComment(out, section.pComment);
            if (*section.pItem) {
                out += '[';
                out += section.pItem;
                out += "]\n";
            }
            for (const auto& [key, value] : orderedEntries(section.pItem)) {
                if (key->pComment) {
                    out += '\n';
                    appendComment(out, key->pComment);
                }
                out += key->pItem;
                out += '=';
                out += value ? value : "";
                out += '\n';
            }
            blankLineDue = true;
        }
        if (!trailingComment.empty()) {
            if (blankLineDue) out += '\n';
            appendComment(out, trailingComment);
        }
        return out;
    }

    void save() {
        if (unreadable)
            throw SettingsWriteError("cannot save " + path.string() +
                                         ": the file exists but could not be read, so it is left as it is",
                                     path, 0);
        try {
            writeFileAtomically(path, serialize());
        } catch (const FileWriteError& e) {
            throw SettingsWriteError(e.what(), path, e.errorNumber());
        }
        unsaved = false;
    }
};

SettingsFile::SettingsFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SettingsFile::~SettingsFile() = default;
SettingsFile::SettingsFile(SettingsFile&&) noexcept = default;
SettingsFile& SettingsFile::operator=(SettingsFile&&) noexcept = default;

SettingsFile SettingsFile::open(const fs::path& file) {
    auto impl = std::make_unique<Impl>();
    impl->path = file;
    impl->ini.SetUnicode(false);
    impl->ini.SetMultiKey(true);
    impl->ini.SetMultiLine(false);
    impl->ini.SetQuotes(false);
    impl->ini.SetSpaces(false);

    std::string bytes;
    switch (readWholeFile(file, bytes)) {
    case ReadOutcome::Missing:
        break;
    case ReadOutcome::Failed:
        impl->unreadable = true;
        break;
    case ReadOutcome::Read: {
        const std::optional<std::string> text = decodeText(bytes, impl->signature, impl->unreadable);
        if (!text) {
            impl->unreadable = true;
            break;
        }
        // A second signature is text of the first line. The reader would drop it as its own
        // signature, and a key beginning with it would lose it at the next save: a line end in
        // front keeps it where it stands.
        const PreparedText prepared = prepareText((text->starts_with(kUtf8Signature) ? "\n" : "") + *text);
        if (impl->ini.LoadData(prepared.text.data(), prepared.text.size()) < 0) {
            impl->ini.Reset();
            impl->unreadable = true;
            break;
        }
        impl->fileComment = prepared.leading;
        impl->trailingComment = prepared.trailing;
        break;
    }
    }
    return SettingsFile(std::move(impl));
}

const fs::path& SettingsFile::path() const { return impl_->path; }

bool SettingsFile::unreadable() const { return impl_->unreadable; }

std::int32_t SettingsFile::readInteger(const std::string& section, const std::string& key, std::int32_t def) const {
    const char* value = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
    if (!value) return def;
    return parseWholeNumber(value).value_or(def);
}

bool SettingsFile::readBool(const std::string& section, const std::string& key, bool def) const {
    const char* value = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
    if (!value || *value == '\0') return def;
    return *value == '1';
}

std::string SettingsFile::readString(const std::string& section, const std::string& key, const std::string& def) const {
    const char* value = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
    return value ? std::string(value) : def;
}

bool SettingsFile::hasSection(const std::string& section) const {
    return impl_->ini.GetSection(section.c_str()) != nullptr;
}

bool SettingsFile::hasKey(const std::string& section, const std::string& key) const {
    return impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr) != nullptr;
}

std::vector<std::pair<std::string, std::string>> SettingsFile::entries(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [key, value] : impl_->orderedEntries(section.c_str()))
        out.emplace_back(key->pItem, value ? value : "");
    return out;
}

void SettingsFile::writeInteger(const std::string& section, const std::string& key, std::int32_t value) {
    writeString(section, key, std::to_string(value));
}

void SettingsFile::writeBool(const std::string& section, const std::string& key, bool value) {
    writeString(section, key, value ? "1" : "0");
}

void SettingsFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
    checkEntry(section, key, value);
    // Replacing: every entry of that key goes and the one new entry takes the place of the first.
    if (impl_->ini.SetValue(section.c_str(), key.c_str(), value.c_str(), nullptr, /*forceReplace*/ true) < 0)
        throw SettingsWriteError("cannot save " + impl_->path.string() + ": out of memory", impl_->path, ENOMEM);
    saveOrThrow();
}

void SettingsFile::eraseSection(const std::string& section) {
    // A file that could not be read may still hold the section: erasing it there cannot be done,
    // and saying it was done would be false.
    if (impl_->unreadable) saveOrThrow();
    if (!impl_->ini.Delete(section.c_str(), nullptr, true)) return;
    saveOrThrow();
}

void SettingsFile::saveOrThrow() {
    impl_->unsaved = true;
    if (impl_->batchDepth > 0) return;
    impl_->save();
}

SettingsFile::Batch::Batch(SettingsFile& file) : file_(file) { ++file_.impl_->batchDepth; }

SettingsFile::Batch::~Batch() {
    if (!committed_) --file_.impl_->batchDepth;
}

void SettingsFile::Batch::commit() {
    if (committed_) return;
    committed_ = true;
    if (--file_.impl_->batchDepth == 0 && file_.impl_->unsaved) file_.impl_->save();
}

}  // namespace sectavel
