#include "settings/SettingsFile.h"

#include "common/AtomicFile.h"
#include "common/NumberText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

// The reader is our own: the whole text is kept once, as it was read, and each entry is two
// offsets into it (its line and its "="); keys and values are cut out of the line when asked for.
// Sections, entries and comments keep their file order; nothing is sorted or copied per entry.
namespace sectavel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUtf8Signature = "\xEF\xBB\xBF";

bool isCommentChar(char c) { return c == ';' || c == '#'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// A settings.ini larger than this is not a settings file (a few thousand gantry rows and years of
// journal take well under a megabyte): it is treated as unreadable rather than loaded.
constexpr std::size_t kMaxFileBytes = kSettingsFileMaxBytes;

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
std::optional<std::string> decodeText(std::string&& bytes, bool& signature, bool& damaged) {
    std::optional<std::string> text;
    if (bytes.starts_with(kUtf8Signature)) {
        signature = true;
        bytes.erase(0, kUtf8Signature.size());
        text = std::move(bytes);
    } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        signature = true;
        text = utf16ToUtf8(std::string_view(bytes).substr(2), bytes.front() == '\xFE');
        std::string().swap(bytes);
    } else {
        text = std::move(bytes);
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
    // Room for a last line end and a few written entries, so that the first write copies nothing.
    bytes.reserve(static_cast<std::size_t>(st.st_size) + 4096);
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

// The file as read: text holds the file's lines (and, after it, the lines of entries written
// since), each ending in a line break. An entry is the offset of its line and of its "=": its key
// is the text before the "=" and its value the text after it up to the line's end, each without
// the blanks around it (a written entry's value is taken as it was given). A comment is the lines
// that stood before an entry or a section (comment lines, and lines the reader cannot use: a "["
// line without its "]", a line without "=", an empty key), kept as they are written back.
struct SettingsFile::Impl {
    static constexpr std::uint32_t kRemoved = UINT32_MAX;
    static constexpr std::uint32_t kWritten = std::uint32_t{1} << 31;
    // Eight bytes an entry: a file of short lines stays within a few times its size.
    struct Entry {
        std::uint32_t line = kRemoved;  // kRemoved: the entry was taken out
        std::uint32_t mark = 0;         // the offset of its "=", with kWritten for a written entry
        std::size_t equals() const { return mark & ~kWritten; }
        bool written() const { return (mark & kWritten) != 0; }  // the value is taken as it stands
        bool removed() const { return line == kRemoved; }
    };
    // The entries of a section: indexes into Impl::entries, in file order, held as runs of
    // consecutive indexes (a section read in one piece is one run).
    class Indexes {
    public:
        using Run = std::pair<std::uint32_t, std::uint32_t>;  // [first, end)
        void push_back(std::uint32_t index) {
            if (!runs_.empty() && runs_.back().second == index)
                ++runs_.back().second;
            else
                runs_.emplace_back(index, index + 1);
        }
        class iterator {
        public:
            iterator(const Run* run, const Run* end) : run_(run), end_(end), at_(run != end ? run->first : 0) {}
            std::uint32_t operator*() const { return at_; }
            iterator& operator++() {
                if (++at_ == run_->second && ++run_ != end_) at_ = run_->first;
                return *this;
            }
            bool operator!=(const iterator& other) const { return run_ != other.run_ || (run_ != end_ && at_ != other.at_); }

        private:
            const Run* run_;
            const Run* end_;
            std::uint32_t at_;
        };
        iterator begin() const { return {runs_.data(), runs_.data() + runs_.size()}; }
        iterator end() const { return {runs_.data() + runs_.size(), runs_.data() + runs_.size()}; }

    private:
        std::vector<Run> runs_;
    };
    struct Section {
        std::string name;
        std::string comment;
        Indexes entries;
    };

    fs::path path;
    std::string text;
    std::vector<Entry> entries;
    std::map<std::uint32_t, std::string> comments;  // entry index -> the comment before it
    std::vector<Section> sections;                  // in file order; the unnamed one is put first on saving
    std::string fileComment;      // comment lines that open the file
    std::string trailingComment;  // comment lines after the last entry or section
    bool signature = false;     // the file began with a UTF-8 signature; it is written back
    bool unreadable = false;    // the file exists but could not be read: never overwrite it
    int batchDepth = 0;
    bool unsaved = false;

    std::string_view key(const Entry& e) const {
        std::size_t from = e.line, to = e.equals();
        while (from < to && isSpace(text[from])) ++from;
        while (to > from && isSpace(text[to - 1])) --to;
        return std::string_view(text).substr(from, to - from);
    }
    std::string_view value(const Entry& e) const {
        std::size_t from = e.equals() + 1, to = from;
        while (to < text.size() && text[to] != '\n' && text[to] != '\r') ++to;
        if (!e.written()) {
            while (from < to && isBlank(text[from])) ++from;
            while (to > from && isBlank(text[to - 1])) --to;
        }
        return std::string_view(text).substr(from, to - from);
    }

    Section* section(std::string_view name) {
        for (Section& s : sections)
            if (sameName(s.name, name)) return &s;
        return nullptr;
    }
    const Section* section(std::string_view name) const { return const_cast<Impl*>(this)->section(name); }
    Section& sectionForWriting(const std::string& name) {
        if (Section* s = section(name)) return *s;
        sections.push_back(Section{name, {}, {}});
        return sections.back();
    }

    // The first entry of the key in the section, if any.
    const Entry* find(std::string_view sectionName, std::string_view keyName) const {
        const Section* s = section(sectionName);
        if (!s) return nullptr;
        for (const std::uint32_t i : s->entries)
            if (sameName(key(entries[i]), keyName)) return &entries[i];
        return nullptr;
    }

    // A line "key=value" added after the text; the entry that points at it.
    Entry addLine(const std::string& k, const std::string& v) {
        const std::size_t room = text.size() + k.size() + v.size() + 2;
        if (room >= kWritten) throw SettingsWriteError("cannot save " + path.string() + ": too many writes", path, EFBIG);
        Entry e;
        e.line = static_cast<std::uint32_t>(text.size());
        e.mark = static_cast<std::uint32_t>(text.size() + k.size()) | kWritten;
        text += k;
        text += '=';
        text += v;
        text += '\n';
        return e;
    }

    void load(std::string&& decoded) {
        text = std::move(decoded);
        // A second signature is text of the first line: the file then opens with no comment.
        const bool firstLineIsText = text.starts_with(kUtf8Signature);
        if (!text.empty() && text.back() != '\n' && text.back() != '\r') text += '\n';
        entries.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);

        // Pending comment lines: those before the next entry or section, with the blank lines
        // between them; tail: where the comment lines after the last entry or section begin.
        std::string pending;
        std::size_t blanksInPending = 0;
        bool inFileComment = !firstLineIsText;
        Section* current = nullptr;                  // nullptr: before any section line
        const auto addComment = [&](std::string_view line) {
            if (inFileComment) {
                if (!fileComment.empty()) fileComment += '\n';
                fileComment += line;
                return;
            }
            if (!pending.empty()) {
                pending.append(blanksInPending + 1, '\n');
            }
            blanksInPending = 0;
            pending += line;
        };

        std::size_t pos = 0;
        const std::size_t size = text.size();
        while (pos < size) {
            const char* base = text.data();
            const void* newline = std::memchr(base + pos, '\n', size - pos);
            std::size_t end = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - base) : size;
            if (const void* cr = std::memchr(base + pos, '\r', end - pos))
                end = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
            const std::size_t lineStart = pos;
            pos = end < size ? end + (text[end] == '\r' && end + 1 < size && text[end + 1] == '\n' ? 2 : 1) : size;
            const std::string_view line = std::string_view(text).substr(lineStart, end - lineStart);

            std::size_t first = 0;
            while (first < line.size() && isBlank(line[first])) ++first;
            if (first == line.size()) {  // blank
                inFileComment = false;
                if (!pending.empty()) ++blanksInPending;
                continue;
            }
            const std::string_view trimmed = line.substr(first);
            if (isCommentChar(trimmed.front())) {
                addComment(trimmed);
                continue;
            }
            if (trimmed.front() == '[' && trimmed.find(']') != std::string_view::npos) {
                std::string_view name = trimmed.substr(1, trimmed.find(']') - 1);
                while (!name.empty() && isSpace(name.front())) name.remove_prefix(1);
                while (!name.empty() && isSpace(name.back())) name.remove_suffix(1);
                current = section(name);
                if (!current) {
                    sections.push_back(Section{std::string(name), std::move(pending), {}});
                    current = &sections.back();
                }
                pending.clear();
            } else {
                const std::size_t equals = trimmed.front() == '[' ? std::string_view::npos : trimmed.find('=');
                if (equals == std::string_view::npos || equals == 0) {
                        addComment(line);
                    continue;
                }
                if (!current) {
                    current = section("");
                    if (!current) {
                        sections.push_back(Section{std::string(), {}, {}});
                        current = &sections.back();
                    }
                }
                const auto index = static_cast<std::uint32_t>(entries.size());
                entries.push_back(Entry{static_cast<std::uint32_t>(lineStart + first),
                                        static_cast<std::uint32_t>(lineStart + first + equals)});
                current->entries.push_back(index);
                if (!pending.empty()) comments.emplace(index, std::move(pending));
                pending.clear();
            }
            inFileComment = false;
            blanksInPending = 0;
        }
        // Comment lines that no entry or section follows: kept as they stood, blank lines and all.
        trailingComment = std::move(pending);
    }

    // The whole file as text, written to out (a string, or a counter of bytes): sections and their
    // entries in file order, new ones at the end, each entry as key=value, comments in front of
    // what they stood before, a blank line between sections and before each comment.
    template <typename Out>
    void serialize(Out& out) const {
        if (signature) out(kUtf8Signature);
        // A file whose text opens with the signature's bytes (a key or a comment beginning with
        // them) would be read back with them taken for a signature, and the key renamed: a
        // signature in front keeps them text.
        bool started = signature;
        const auto put = [&out, &started](std::string_view piece) {
            if (!started && !piece.empty()) {
                started = true;
                if (piece.starts_with(kUtf8Signature)) out(kUtf8Signature);
            }
            out(piece);
        };
        bool blankLineDue = false;
        const auto comment = [&put](std::string_view lines) {
            put(lines);
            put("\n");
        };
        if (!fileComment.empty()) {
            comment(fileComment);
            blankLineDue = true;
        }
        std::vector<const Section*> order;
        for (const Section& s : sections)
            if (s.name.empty()) order.push_back(&s);
        for (const Section& s : sections)
            if (!s.name.empty()) order.push_back(&s);
        for (const Section* s : order) {
            if (blankLineDue) put("\n");
            if (!s->comment.empty()) comment(s->comment);
            if (!s->name.empty()) {
                put("[");
                put(s->name);
                put("]\n");
            }
            for (const std::uint32_t i : s->entries) {
                const Entry& e = entries[i];
                if (e.removed()) continue;
                if (!comments.empty())
                    if (const auto c = comments.find(i); c != comments.end()) {
                        put("\n");
                        comment(c->second);
                    }
                put(key(e));
                put("=");
                put(value(e));
                put("\n");
            }
            blankLineDue = true;
        }
        if (!trailingComment.empty()) {
            if (blankLineDue) put("\n");
            comment(trailingComment);
        }
    }

    std::size_t savedSize() const {
        std::size_t size = 0;
        auto count = [&size](std::string_view s) { size += s.size(); };
        serialize(count);
        return size;
    }

    void save() {
        if (unreadable)
            throw SettingsWriteError("cannot save " + path.string() +
                                     ": the file exists but could not be read, so it is left as it is",
                                     path, 0);
        const std::size_t size = savedSize();
        if (size > kMaxFileBytes)
            throw SettingsWriteError("cannot save " + path.string() + ": it would grow to " + std::to_string(size) +
                                     " bytes, more than the " + std::to_string(kMaxFileBytes) + " that are read back",
                                     path, EFBIG);
        std::string out;
        out.reserve(size);
        auto append = [&out](std::string_view s) { out.append(s); };
        serialize(append);
        try {
            writeFileAtomically(path, out);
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
    std::string bytes;
    switch (readWholeFile(file, bytes)) {
    case ReadOutcome::Missing:
        break;
    case ReadOutcome::Failed:
        impl->unreadable = true;
        break;
    case ReadOutcome::Read: {
        std::optional<std::string> text = decodeText(std::move(bytes), impl->signature, impl->unreadable);
        if (!text) {
            impl->unreadable = true;
            break;
        }
        impl->load(std::move(*text));
        break;
    }
    }
    return SettingsFile(std::move(impl));
}

const fs::path& SettingsFile::path() const { return impl_->path; }

bool SettingsFile::unreadable() const { return impl_->unreadable; }

std::int32_t SettingsFile::readInteger(const std::string& section, const std::string& key, std::int32_t def) const {
    const Impl::Entry* e = impl_->find(section, key);
    if (!e) return def;
    return parseWholeNumber(impl_->value(*e)).value_or(def);
}

bool SettingsFile::readBool(const std::string& section, const std::string& key, bool def) const {
    const Impl::Entry* e = impl_->find(section, key);
    if (!e) return def;
    const std::string_view value = impl_->value(*e);
    if (value.empty()) return def;
    return value.front() == '1';
}

std::string SettingsFile::readString(const std::string& section, const std::string& key, const std::string& def) const {
    const Impl::Entry* e = impl_->find(section, key);
    return e ? std::string(impl_->value(*e)) : def;
}

std::size_t SettingsFile::savedSize() const { return impl_->savedSize(); }

bool SettingsFile::hasSection(const std::string& section) const { return impl_->section(section) != nullptr; }

bool SettingsFile::hasKey(const std::string& section, const std::string& key) const {
    return impl_->find(section, key) != nullptr;
}

void SettingsFile::forEachEntry(const std::string& section,
                                const std::function<void(std::string_view key, std::string_view value)>& visit) const {
    const Impl::Section* s = impl_->section(section);
    if (!s) return;
    for (const std::uint32_t i : s->entries) {
        const Impl::Entry& e = impl_->entries[i];
        if (!e.removed()) visit(impl_->key(e), impl_->value(e));
    }
}

std::vector<std::pair<std::string, std::string>> SettingsFile::entries(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> out;
    forEachEntry(section, [&out](std::string_view key, std::string_view value) { out.emplace_back(key, value); });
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
    Impl& d = *impl_;
    const Impl::Entry line = d.addLine(key, value);
    Impl::Section& s = d.sectionForWriting(section);
    // Replacing: every entry of that key goes and the one new entry takes the place of the first.
    bool placed = false;
    for (const std::uint32_t i : s.entries) {
        Impl::Entry& e = d.entries[i];
        if (e.removed() || !sameName(d.key(e), key)) continue;
        if (!placed) {
            e = line;
            placed = true;
        } else {
            e.line = Impl::kRemoved;
            d.comments.erase(i);
        }
    }
    if (!placed) {
        s.entries.push_back(static_cast<std::uint32_t>(d.entries.size()));
        d.entries.push_back(line);
    }
    saveOrThrow();
}

void SettingsFile::appendEntry(const std::string& section, const std::string& key, const std::string& value) {
    checkEntry(section, key, value);
    Impl& d = *impl_;
    const Impl::Entry line = d.addLine(key, value);
    Impl::Section& s = d.sectionForWriting(section);
    s.entries.push_back(static_cast<std::uint32_t>(d.entries.size()));
    d.entries.push_back(line);
    saveOrThrow();
}

std::size_t SettingsFile::replaceEntries(const std::string& section,
                                         const std::function<bool(std::string_view key)>& replaced,
                                         const std::vector<std::pair<std::string, std::string>>& entries) {
    for (const auto& [key, value] : entries) checkEntry(section, key, value);
    Impl& d = *impl_;
    if (d.unreadable) saveOrThrow();  // throws: the file is never written over
    Impl::Section& s = d.sectionForWriting(section);
    Impl::Indexes staying;
    std::string orphan;  // comment lines of entries taken out, waiting for the next entry that stays
    const auto adopt = [&](std::uint32_t i) {
        if (orphan.empty()) return;
        std::string& comment = d.comments[i];
        comment = comment.empty() ? orphan : orphan + "\n" + comment;
        orphan.clear();
    };
    std::size_t removed = 0;
    for (const std::uint32_t i : s.entries) {
        Impl::Entry& e = d.entries[i];
        if (e.removed()) continue;
        if (replaced(d.key(e))) {
            ++removed;
            e.line = Impl::kRemoved;
            if (const auto c = d.comments.find(i); c != d.comments.end()) {
                orphan = orphan.empty() ? c->second : orphan + "\n" + c->second;
                d.comments.erase(c);
            }
            continue;
        }
        adopt(i);
        staying.push_back(i);
    }
    for (const auto& [key, value] : entries) {
        const auto i = static_cast<std::uint32_t>(d.entries.size());
        d.entries.push_back(d.addLine(key, value));
        adopt(i);
        staying.push_back(i);
    }
    if (!orphan.empty()) {
        // Nothing stays after them in the section: they go before the next section, else at the end.
        const auto at = std::find_if(d.sections.begin(), d.sections.end(), [&](const Impl::Section& x) { return &x == &s; });
        if (at + 1 != d.sections.end() && !(at + 1)->name.empty()) {
            std::string& comment = (at + 1)->comment;
            comment = comment.empty() ? orphan : orphan + "\n" + comment;
        } else {
            d.trailingComment = d.trailingComment.empty() ? orphan : orphan + "\n" + d.trailingComment;
        }
    }
    s.entries = std::move(staying);
    if (removed > 0 || !entries.empty()) saveOrThrow();
    return removed;
}

std::vector<std::pair<std::string, std::string>> SettingsFile::takeFirstEntries(const std::string& section,
                                                                                std::size_t count) {
    std::vector<std::pair<std::string, std::string>> taken;
    Impl& d = *impl_;
    Impl::Section* s = d.section(section);
    if (!s) return taken;
    // Comment lines that stood before a record taken out stay, before the first entry that stays.
    std::string comment;
    for (const std::uint32_t i : s->entries) {
        Impl::Entry& e = d.entries[i];
        if (e.removed()) continue;
        if (taken.size() == count) {
            if (!comment.empty()) {
                std::string& kept = d.comments[i];
                kept = kept.empty() ? comment : comment + "\n" + kept;
            }
            comment.clear();
            break;
        }
        taken.emplace_back(d.key(e), d.value(e));
        e.line = Impl::kRemoved;
        if (const auto c = d.comments.find(i); c != d.comments.end()) {
            comment = comment.empty() ? c->second : comment + "\n" + c->second;
            d.comments.erase(c);
        }
    }
    if (!comment.empty()) d.trailingComment = d.trailingComment.empty() ? comment : comment + "\n" + d.trailingComment;
    if (!taken.empty()) saveOrThrow();
    return taken;
}

void SettingsFile::eraseSection(const std::string& section) {
    // A file that could not be read may still hold the section: erasing it there cannot be done,
    // and saying it was done would be false.
    if (impl_->unreadable) saveOrThrow();
    auto& sections = impl_->sections;
    const auto it = std::find_if(sections.begin(), sections.end(),
                                 [&](const Impl::Section& s) { return sameName(s.name, section); });
    if (it == sections.end()) return;
    for (const std::uint32_t i : it->entries) {
        impl_->entries[i].line = Impl::kRemoved;
        impl_->comments.erase(i);
    }
    sections.erase(it);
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
