#pragma once

#include <string>
#include <string_view>

namespace sectavel {

// A shared library bound at run time (dlopen of its SONAME), so that the program starts without
// it and runs on without what it gives where it is not installed. The library stays loaded to
// the end of the process.
class RuntimeLibrary {
public:
    // Loads the library now. `without` says what the program goes without when it cannot be
    // loaded ("no sounds"); it is told once on standard error, with the reason.
    RuntimeLibrary(std::string soname, std::string_view without);

    // The address of the named function, nullptr when the library or the function is missing
    // (which is told once as above, and makes loaded() false).
    template <typename Function>
    Function function(const char* name) {
        return reinterpret_cast<Function>(lookup(name));
    }

    // The library and every function asked for so far were found.
    bool loaded() const { return handle_ != nullptr && complete_; }

    // Why the library cannot be used ("libcurl.so.4: cannot open shared object file: ..."),
    // empty while nothing is missing.
    const std::string& problem() const { return problem_; }

private:
    void* lookup(const char* name);
    void tell(const std::string& reason);

    std::string soname_;
    std::string without_;
    std::string problem_;
    void* handle_ = nullptr;
    bool complete_ = true;
};

}  // namespace sectavel
