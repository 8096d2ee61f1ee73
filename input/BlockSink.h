#pragma once

#include <string_view>

namespace sectavel {

// Where the raw text of the position source goes as it comes: every block the receiver thread
// reads from the port (as read, whether or not it holds a position), or the sentences the GPS
// service passes on. A drive's recording listens here; the core keeps no file of its own.
//
// blockRead is called on the thread that reads the source (the receiver thread for the port, the
// window thread for the GPS service); it must not block for long and must not throw.
class BlockSink {
public:
    virtual ~BlockSink() = default;
    virtual void blockRead(std::string_view block) = 0;
};

}  // namespace sectavel
