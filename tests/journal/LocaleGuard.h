#pragma once

#include <clocale>
#include <string>

namespace sectavel::testing {

// Switches one locale category for a test and puts the previous one back.
class LocaleGuard {
public:
    explicit LocaleGuard(int category) : category_(category) {
        const char* current = std::setlocale(category, nullptr);
        saved_ = current != nullptr ? current : "C";
    }
    ~LocaleGuard() { std::setlocale(category_, saved_.c_str()); }
    LocaleGuard(const LocaleGuard&) = delete;
    LocaleGuard& operator=(const LocaleGuard&) = delete;

    // True when the locale is installed and now in use.
    bool use(const char* name) { return std::setlocale(category_, name) != nullptr; }

private:
    int category_;
    std::string saved_;
};

// An Italian locale: day/month/year dates and "," as the decimal separator.
inline constexpr const char* kItalianLocales[] = {"it_IT.UTF-8", "it_IT.utf8", "it_IT"};

inline bool useItalian(LocaleGuard& guard) {
    for (const char* name : kItalianLocales)
        if (guard.use(name)) return true;
    return false;
}

}  // namespace sectavel::testing
