#pragma once

#include <filesystem>
#include <string>

namespace sectavel {

enum class Buttons { Ok, YesNo };
enum class Answer { Ok, Yes, No };

// Modal message boxes owned by the main window, and the report of an error that ended a command
// or a monitor pass. Texts are UTF-8.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual Answer message(const std::string& caption, const std::string& text, Buttons buttons) = 0;
    virtual void reportError(const std::string& text) = 0;
    // The same words as a box shown beside it, for the terminal the program was started from
    // (standard error); nothing where there is none.
    virtual void note(const std::string& /*text*/) {}
    // Opens a page (a local file) in the desktop's browser; the result is not checked.
    virtual void openPage(const std::filesystem::path& page) = 0;
};

}  // namespace sectavel
