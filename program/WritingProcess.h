#pragma once

namespace sectavel {

// For every program that writes files: a write past the user's file-size limit (ulimit -f) fails
// with EFBIG and takes the program's could-not-save path, instead of the signal SIGXFSZ ending the
// process with the write half done.
void ignoreFileSizeSignal() noexcept;

}  // namespace sectavel
