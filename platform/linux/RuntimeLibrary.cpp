#include "platform/linux/RuntimeLibrary.h"

#include <dlfcn.h>
#include <errno.h>

#include <cstdio>
#include <utility>

namespace sectavel {

RuntimeLibrary::RuntimeLibrary(std::string soname, std::string_view without)
    : soname_(std::move(soname)), without_(without) {
    handle_ = dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        tell(reason ? reason : "not found");
    }
}

void* RuntimeLibrary::lookup(const char* name) {
    if (!handle_) return nullptr;
    dlerror();
    void* address = dlsym(handle_, name);
    if (!address) {
        complete_ = false;
        tell(std::string("it has no ") + name + " (another version of the library?)");
    }
    return address;
}

void RuntimeLibrary::tell(const std::string& reason) {
    if (!problem_.empty()) return;
    // dlerror names the file itself; a missing function does not.
    problem_ = reason.rfind(soname_, 0) == 0 ? reason : soname_ + ": " + reason;
    std::fprintf(stderr, "%s: %s: %s cannot be used: %s\n", program_invocation_short_name, without_.c_str(),
                 soname_.c_str(), reason.c_str());
}

}  // namespace sectavel
