/*
 * Keeps done and undone commands in one vector, split at done_: entries before it can be undone,
 * those from it on redone. states_ runs parallel and gives each entry a fresh token, by which a
 * finished save finds its place again through markClean. The two vectors must change together.
 */
#include "History.h"

#include <utility>

namespace marrow {

// nextState_ keeps running, so a nonzero token taken before the clear matches no later entry.
void History::clear() noexcept
{
    entries_.clear();
    states_.clear();
    done_ = 0;
    clean_ = 0;
}

const DocumentCommand* History::nextUndo() const noexcept
{
    return canUndo() ? &entries_[done_ - 1] : nullptr;
}

const DocumentCommand* History::nextRedo() const noexcept
{
    return canRedo() ? &entries_[done_] : nullptr;
}

// Needs canUndo() to hold, as nothing is checked here; stepForward likewise needs canRedo().
DocumentCommand& History::stepBack()
{
    return entries_[--done_];
}

DocumentCommand& History::stepForward()
{
    return entries_[done_++];
}

void History::dropRedo()
{
    // The state the file holds was one of those undone: no step leads back to it.
    if (clean_ != kNoClean && clean_ > done_)
        clean_ = kNoClean;
    entries_.resize(done_);
    states_.resize(done_);
}

void History::push(DocumentCommand command)
{
    dropRedo();
    entries_.push_back(std::move(command));
    states_.push_back(nextState_++);
    ++done_;
}

DocumentCommand* History::mergeableTop() noexcept
{
    // With two entries done and the clean point at 2, the top is in the file and is refused; at 1
    // it may be merged into.
    if (done_ == 0 || done_ != entries_.size() || (clean_ != kNoClean && clean_ >= done_))
        return nullptr;
    return &entries_[done_ - 1];
}

void History::touchTop() noexcept
{
    if (done_ > 0)
        states_[done_ - 1] = nextState_++;
}

std::optional<std::size_t> History::findSinceClean(const std::function<bool(const DocumentCommand&)>& matches,
                                                   const std::function<bool(const DocumentCommand&)>& commutes) const
{
    // Without a clean point the search may go back to the first entry.
    const std::size_t first = clean_ == kNoClean ? 0 : clean_;
    for (std::size_t i = done_; i > first; --i) {
        const DocumentCommand& entry = entries_[i - 1];
        if (matches(entry))
            return i - 1;
        if (!commutes(entry))
            return std::nullopt;
    }
    return std::nullopt;
}

// clean_ is not moved, so index must not lie before it, which holds for what findSinceClean
// returns.
void History::erase(std::size_t index)
{
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    states_.erase(states_.begin() + static_cast<std::ptrdiff_t>(index));
    --done_;
    // What follows the entry now stands for other states than before.
    for (std::size_t i = index; i < states_.size(); ++i)
        states_[i] = nextState_++;
}

History::State History::state() const noexcept
{
    return done_ == 0 ? 0 : states_[done_ - 1];
}

void History::markClean(State state) noexcept
{
    if (state == 0) {
        clean_ = 0;
        return;
    }
    for (std::size_t i = 0; i < states_.size(); ++i) {
        if (states_[i] == state) {
            clean_ = i + 1;
            return;
        }
    }
    clean_ = kNoClean;
}

} // namespace marrow
