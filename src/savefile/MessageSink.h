#pragma once
// Where records report their load errors ("TILE load error", ...). The desktop
// application shows each one in a message box, the CLI prints them, tests record them.

#include <string>
#include <string_view>
#include <vector>

namespace marrow {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void report(std::string_view message) = 0;
};

// Keeps every message in order; used by the CLI and by tests.
class CollectingSink final : public MessageSink {
public:
    void report(std::string_view message) override { messages.emplace_back(message); }
    std::vector<std::string> messages;
};

} // namespace marrow
