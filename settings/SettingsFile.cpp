#include "settings/SettingsFile.h"

#include "common/NumberText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

// The comment lines that open the file. The INI reader keeps them apart from any section, so
// they are taken from the bytes here to be written back in front. Lines end at CR, LF or CRLF;
// the block ends at the first line that is not a comment (or at a NUL byte, where the reader
// stops too).
std::string leadingComment(std::string_view text) {
    std::string comment;
    std::size_t pos = 0;
    while (pos < text.size() && isCommentChar(text[pos])) {
        const std::size_t end = text.find_first_of(std::string_view("\r\n\0", 3), pos);
        const std::size_t lineEnd = end == std::string_view::npos ? text.size() : end;
        if (!comment.empty()) comment += '\n';
        comment.append(text.substr(pos, lineEnd - pos));
        if (lineEnd >= text.size() || text[lineEnd] == '\0') break;
        pos = lineEnd + (text[lineEnd] == '\r' && lineEnd + 1 < text.size() && text[lineEnd + 1] == '\n' ? 2 : 1);
    }
    return comment;
}

// A line that opens a section name without closing it ("[settaggi" alone) names no section.
// The INI reader skips such a line but then files the entries after it under a section named
// by the rest of the text, line breaks included, which cannot be written back as it was read:
// every save would add a line. Such a line is made a comment, so the entries after it stay in
// the section before it, where the reader meant to keep them.
std::string withBrokenSectionLinesAsComments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of(std::string_view("\r\n\0", 3), pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line[first] == '[' && line.find(']', first) == std::string_view::npos)
            out += ';';
        out.append(line);
        if (end < text.size()) out += text[end];
        pos = end + 1;
    }
    return out;
}

void appendLines(std::string& out, const char* text) {
    // Comments are held with "\n" between lines and none at the end.
    out += text;
    out += '\n';
}

[[noreturn]] void throwWriteError(const fs::path& file, const char* what, int error) {
    throw SettingsWriteError("cannot save " + file.string() + ": " + what + ": " + std::strerror(error));
}

// Closes and removes a temporary file unless it has been renamed into place.
class TemporaryFile {
public:
    TemporaryFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const fs::path& path() const { return path_; }
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }
    void renamed() { path_.clear(); }

private:
    int fd_;
    fs::path path_;
};

// Writes data as the new content of target so that the file on the storage is at every moment
// either the old one or the new one: temporary file in the same folder, write, fsync, rename.
void replaceFileAtomically(const fs::path& target, const std::string& data) {
    // A settings.ini that is a link to a file elsewhere stays a link: the file it names is replaced.
    fs::path dest = target;
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec) dest = std::move(resolved);
    }
    fs::path folder = dest.parent_path();
    if (folder.empty()) folder = ".";

    static std::atomic<unsigned> serial{0};
    int fd = -1;
    fs::path tmpPath;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name(1, '.');
        name.append(dest.filename().string()).append(1, '.').append(std::to_string(::getpid()));
        name.append(1, '.').append(std::to_string(serial.fetch_add(1))).append(".tmp");
        tmpPath = folder / name;
        fd = ::open(tmpPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) throwWriteError(target, "cannot create a temporary file", errno);
    TemporaryFile tmp(fd, tmpPath);

    // The new file keeps the permissions of the one it replaces.
    struct stat old {};
    if (::stat(dest.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(tmp.fd(), old.st_mode & 07777);

    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(tmp.fd(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwWriteError(target, "write failed", errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::fsync(tmp.fd()) != 0) throwWriteError(target, "fsync failed", errno);
    if (tmp.close() != 0) throwWriteError(target, "close failed", errno);
    if (::rename(tmp.path().c_str(), dest.c_str()) != 0) throwWriteError(target, "rename failed", errno);
    tmp.renamed();

    // Make the rename itself durable. The new file is in place already, so a failure here is
    // not an error of the write.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

enum class ReadOutcome { Read, Missing, Failed };

ReadOutcome readWholeFile(const fs::path& file, std::string& bytes) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::Missing : ReadOutcome::Failed;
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
    std::string fileComment;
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
            appendLines(out, fileComment.c_str());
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
            if (section.pComment) appendLines(out, section.pComment);
            if (*section.pItem) {
                out += '[';
                out += section.pItem;
                out += "]\n";
            }
            for (const auto& [key, value] : orderedEntries(section.pItem)) {
                if (key->pComment) {
                    out += '\n';
                    appendLines(out, key->pComment);
                }
                out += key->pItem;
                out += '=';
                out += value ? value : "";
                out += '\n';
            }
            blankLineDue = true;
        }
        return out;
    }

    void save() {
        if (unreadable)
            throw SettingsWriteError("cannot save " + path.string() +
                                     ": the file exists but could not be read, so it is left as it is");
        replaceFileAtomically(path, serialize());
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
        std::string_view text(bytes);
        if (text.starts_with(kUtf8Signature)) {
            impl->signature = true;
            text.remove_prefix(kUtf8Signature.size());
        }
        // A second signature is text of the first line. The reader would drop it as its own
        // signature, and a key beginning with it would lose it at the next save: a line end in
        // front keeps it where it stands.
        const std::string readable =
            (text.starts_with(kUtf8Signature) ? "\n" : "") + withBrokenSectionLinesAsComments(text);
        text = readable;
        impl->fileComment = leadingComment(text);
        // Whatever the reader cannot make sense of is skipped; a file it rejects reads as empty.
        if (impl->ini.LoadData(text.data(), text.size()) < 0) {
            impl->ini.Reset();
            impl->fileComment.clear();
        }
        break;
    }
    }
    return SettingsFile(std::move(impl));
}

const fs::path& SettingsFile::path() const { return impl_->path; }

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
        throw SettingsWriteError("cannot save " + impl_->path.string() + ": out of memory");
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
