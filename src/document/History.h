#pragma once
// The undo history of one document: the commands it executed, in order, how many of them
// are done, and where the file on disk stands (the clean point).

#include "DocumentChange.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace marrow {

// One change to a document, as it can be taken back and made again: the content's
// record of it (a later save's patched bytes, an early save's record fields).
struct DocumentCommand {
    DocumentChange change;
    // The value before and after (the gold, the turn, 0 or 1 for a switch), for merging
    // and for recognising a change that takes an earlier one back.
    std::int64_t before = 0;
    std::int64_t after = 0;
    std::function<void()> redo;
    std::function<void()> undo;
};

class History {
public:
    // Which state the file on disk holds: a token taken when its bytes were composed,
    // handed back once they are written.
    using State = std::uint64_t;

    void clear() noexcept;

    [[nodiscard]] bool canUndo() const noexcept { return done_ > 0; }
    [[nodiscard]] bool canRedo() const noexcept { return done_ < entries_.size(); }
    [[nodiscard]] const DocumentCommand* nextUndo() const noexcept;
    [[nodiscard]] const DocumentCommand* nextRedo() const noexcept;
    // Moves one entry back or forward; the caller applies it.
    DocumentCommand& stepBack();
    DocumentCommand& stepForward();

    // A new change ends what could be redone.
    void dropRedo();
    // Appends an executed command (after dropRedo).
    void push(DocumentCommand command);
    // The last command done, when it was made after the file was written (so merging into
    // it changes no state the file holds); null otherwise.
    [[nodiscard]] DocumentCommand* mergeableTop() noexcept;
    // Marks the top entry as changed in place (merged), so a save composed before the
    // merge does not count as holding it.
    void touchTop() noexcept;

    // The latest done entry made after the file was written that matches, when every
    // done entry after it commutes with it (so it can be taken out of the middle).
    [[nodiscard]] std::optional<std::size_t> findSinceClean(
        const std::function<bool(const DocumentCommand&)>& matches,
        const std::function<bool(const DocumentCommand&)>& commutes) const;
    [[nodiscard]] DocumentCommand& at(std::size_t index) { return entries_[index]; }
    // Takes a done entry out (the caller has taken its effect back).
    void erase(std::size_t index);

    [[nodiscard]] bool isClean() const noexcept { return clean_ == done_; }
    [[nodiscard]] State state() const noexcept;
    // The file now holds state; a state no longer in the history leaves no clean point.
    void markClean(State state) noexcept;
    // No state of the history is what the file holds.
    void forgetClean() noexcept { clean_ = kNoClean; }

private:
    static constexpr std::size_t kNoClean = static_cast<std::size_t>(-1);

    std::vector<DocumentCommand> entries_;
    std::vector<State> states_;  // the state after each entry
    std::size_t done_ = 0;
    std::size_t clean_ = 0;
    State nextState_ = 1;        // 0 is the state as opened
};

} // namespace marrow
