#pragma once
// HIST: the game's history. Not a plain frame: the word after the tag is the number of
// entries, then an opaque word, then the entries, each sized by its own count.
//
//   0   4   tag "HIST"
//   4   4   TurnCount (signed)
//   8   4   HistWord
//  12   ..  TurnCount entries:
//             0  4   TurnWord1
//             4  4   TurnWord2
//             8  4   ValueCount k (signed)
//            12  4k  Values1, then Values2, Values3, Values4 (only when k > 0)

#include "savefile/ByteReader.h"
#include "savefile/KeptBytes.h"
#include "savefile/SectionRecords.h"
#include "savefile/Tags.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace marrow {

class MessageSink;
class Output;

class CHIST_TURN {
public:
    std::uint32_t TurnWord1 = 0;
    std::uint32_t TurnWord2 = 0;
    std::int32_t ValueCount = 0;
    KeptWords Values1, Values2, Values3, Values4;

    // 0 when the entry would run past the image. view: the reader's image is kept, and
    // the values view it.
    [[nodiscard]] std::int32_t Load(ByteReader& reader, bool view = false);
    void Save(Output& out) const;
    void Clear();
};

class CHIST {
public:
    std::uint32_t Tag = tag::HIST;
    std::int32_t TurnCount = 0;
    std::uint32_t HistWord = 0;
    std::vector<CHIST_TURN> Turns;

    // "HIST load error", result 1: a wrong tag keeps what the record held; a section
    // that would run past the image leaves the record empty.
    [[nodiscard]] std::int32_t Load(Image image, std::size_t at, MessageSink& sink) { return load(image, at, sink, false); }
    // The same, the values viewing the kept image.
    [[nodiscard]] std::int32_t Load(const KeptImage& image, std::size_t at, MessageSink& sink)
    {
        return load(image.bytes, at, sink, true);
    }
    void Save(Output& out) const;
    void Clear();

private:
    [[nodiscard]] std::int32_t load(Image image, std::size_t at, MessageSink& sink, bool view);
};

} // namespace marrow
