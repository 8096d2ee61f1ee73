#pragma once

#include <cstddef>
#include <string_view>

namespace sectavel {

// What the receiver's sentences have in common, whatever the satellite system that speaks:
// "$GNRMC", "$GPRMC" and "$BDRMC" are all an RMC. A sentence's address is "$", a talker of two
// capital letters (GP, GN, GL, GA, GB, BD, GQ, QZ, ...; a proprietary sentence, "$P...", has no
// standard type) and the three capital letters of its type, followed by "," or "*".

// The talker-independent type of the sentence that starts at the beginning of text ("RMC" for
// "$GNRMC,..."); empty when text does not start with such an address.
std::string_view nmeaSentenceType(std::string_view text);

// The sentence that starts at the beginning of text, cut after the two characters that follow
// its first "*" (fewer where the text ends sooner); without a "*", only its first two
// characters, so that it never passes the checksum.
std::string_view cutNmeaSentence(std::string_view text);

// The first sentence of the given type (any talker) in block, cut as above; empty when the
// block holds none. `from` says where to begin looking; `at` receives where it was found.
std::string_view findNmeaSentence(std::string_view block, std::string_view type, std::size_t from = 0,
                                  std::size_t* at = nullptr);

// A recorded log's leniency: true when the sentence has no checksum, or one that matches in
// either case of hex digits. (The monitor itself takes only upper-case digits: checksumOK.)
bool checksumAllowsInLog(std::string_view sentence);

}  // namespace sectavel
