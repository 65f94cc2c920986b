#pragma once
// Why Marrow will not write a save of the later generation, as a value: what did not fit
// and where. The walk and the checks around it give the reason; describeReadOnlyReason
// words it, once, for every face.

#include <cstddef>
#include <cstdint>
#include <string>

namespace marrow::later {

struct ReadOnlyReason {
    enum class Kind {
        FileEnds,             // the file ends inside `piece`, which starts at `offset`
        UnexpectedContent,    // where `piece` should start stands `found`
        ValueNotFollowed,     // `piece` holds `value`, by which the layout cannot be followed
        HeaderNotFollowed,    // no "BIC " frame where sub-version `value` puts it
        SubVersionNotKnown,   // sub-version `value`: a field may mean something else in it
        RulesMarkerNotKnown,  // the rules block is marked `found`, not as a save's
        BytesAfterEnd,        // `value` bytes follow the last section, from `offset` on
        BytesAfterStream,     // `value` bytes follow the compressed stream in the file
    };

    Kind kind = Kind::FileEnds;
    std::size_t offset = 0;  // in the file as read (expanded, when it was compressed)
    std::string piece;       // the field or piece that did not fit, e.g. "the units' data"
    std::string found;       // what stood there instead
    std::int64_t value = 0;

    bool operator==(const ReadOnlyReason&) const = default;
};

// The reason in a player's words: what it means first, then where it happened.
[[nodiscard]] std::string describeReadOnlyReason(const ReadOnlyReason& reason);

} // namespace marrow::later
