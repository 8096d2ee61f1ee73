#include "platform/testing/FakePlatform.h"

namespace sectavel::testing {

Answer FakeDialogs::message(const std::string& caption, const std::string& text, Buttons buttons) {
    shown.push_back({caption, text, buttons});
    if (buttons == Buttons::Ok) return Answer::Ok;
    if (answers.empty()) return Answer::Yes;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
}

}  // namespace sectavel::testing
