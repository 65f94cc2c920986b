/*
 * Words a ReadOnlyReason for the player. The switch picks a sentence by kind and reads just the
 * fields that kind uses, so whoever stops a walk must fill the fields its kind needs. The shared
 * opening and the byte position come from the two helpers above it, which keeps the wording alike
 * across kinds.
 */
#include "ReadOnlyReason.h"

namespace marrow::later {

namespace {

constexpr const char* kCannotFollow = "Marrow cannot follow this save to its end, so it will not change it.";

std::string atByte(std::size_t offset)
{
    return "at byte " + std::to_string(offset);
}

} // namespace

std::string describeReadOnlyReason(const ReadOnlyReason& reason)
{
    using Kind = ReadOnlyReason::Kind;
    // There is no default label, so a compiler that warns about unhandled enumerators points out a
    // kind added without a sentence.
    switch (reason.kind) {
    case Kind::FileEnds:
        return std::string(kCannotFollow) + " It stopped " + atByte(reason.offset) + ", inside " + reason.piece
            + ", which goes on past the end of the file.";
    case Kind::UnexpectedContent:
        return std::string(kCannotFollow) + " It stopped " + atByte(reason.offset) + ", where " + reason.piece
            + " should start: it found \"" + reason.found + "\" there.";
    case Kind::ValueNotFollowed:
        return std::string(kCannotFollow) + " It stopped " + atByte(reason.offset) + ", at " + reason.piece
            + ", which holds " + std::to_string(reason.value) + ": a value Marrow cannot follow.";
    case Kind::HeaderNotFollowed:
        return std::string(kCannotFollow) + " It is a save of the later generation (the game's later versions) whose header Marrow cannot follow (sub-version "
            + std::to_string(reason.value) + "): it found no \"BIC \" section " + atByte(reason.offset) + ".";
    case Kind::SubVersionNotKnown:
        return "Marrow does not know this save's sub-version, so it will not change it: a field may mean something else in sub-version "
            + std::to_string(reason.value) + " of the game's later saves (" + atByte(reason.offset) + ").";
    case Kind::RulesMarkerNotKnown:
        return "Marrow does not know this save's rules block, so it will not change it: " + atByte(reason.offset)
            + " it is marked \"" + reason.found + "\" where a save's rules read \"BICQVER#\".";
    case Kind::BytesAfterEnd:
        return std::string(kCannotFollow) + " " + std::to_string(reason.value) + " bytes follow " + reason.piece + ", "
            + atByte(reason.offset) + ".";
    // No position is given here: offset counts in the expanded bytes, while these bytes lie behind
    // the compressed stream in the file itself.
    case Kind::BytesAfterStream:
        return std::string(kCannotFollow) + " " + std::to_string(reason.value) + " bytes follow " + reason.piece
            + " in the file.";
    }
    // Reached when kind holds a value outside the enumerators above; the general sentence still
    // gives the player an answer.
    return kCannotFollow;
}

} // namespace marrow::later
