#include "EarlySave.h"
#include "savefile/Output.h"
#include "records/FixedCountOutput.h"

namespace marrow {

namespace {

// Writes records that still stand unchanged in the kept image as runs of the image:
// sections that follow each other there go out in one write. Anything else written in
// between must call flush() first, so that the order of the file is kept.
class ImageRuns {
public:
    explicit ImageRuns(Output& out) noexcept : out_(out) {}

    template <typename Record>
    void add(const Record& record)
    {
        const auto section = record.unchangedSection();
        if (section.empty()) {
            flush();
            record.Save(out_);
            return;
        }
        addSpan(section);
    }
    template <typename Record>
    void addAll(const SectionList<Record>& records, std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to; ++i)
            add(records[i]);
    }
    // A list whose records were never made is written as the runs it stands in.
    template <typename Record>
    void addAll(const SectionList<Record>& records)
    {
        if (records.empty())
            return;
        const auto runs = records.imageRuns();
        if (runs.empty()) {
            addAll(records, 0, records.size());
            return;
        }
        for (const auto& run : runs)
            addSpan(std::span(run.data, run.bytes));
    }
    void addSpan(std::span<const std::uint8_t> section)
    {
        if (size_ != 0 && begin_ + size_ == section.data()) {
            size_ += section.size();
            return;
        }
        flush();
        begin_ = section.data();
        size_ = section.size();
    }
    void flush()
    {
        if (size_ != 0)
            out_.write(std::span(begin_, size_));
        size_ = 0;
    }

private:
    Output& out_;
    const std::uint8_t* begin_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace

void EarlySave::WriteSaveFile(Output& out) const
{
    ImageRuns runs(out);
    out.write(FileHeader);
    Bic.Save(out);
    Game.Save(out, TechCount, BldgCount, PrtoCount);
    runs.add(Cnsl);
    runs.flush();
    for (const auto& lead : LeadSlots)
        if (lead)
            lead->Save(out, FormatVersion, LeadSlotCount, BldgCount, PrtoCount, RuleWord, GoodCount);
    runs.addAll(WrldList);
    runs.addAll(TileList);
    // GoodCount words stand where the reader takes them: right after the CONT section
    // that GAME's count announces as the last, or after all of them (zeros, then).
    const std::size_t goodWordsAfter = GoodWordsPlaced() ? static_cast<std::size_t>(ContCount) : ContList.size();
    runs.addAll(ContList, 0, goodWordsAfter);
    runs.flush();
    detail::writeWords32Exactly(out, GoodWords, GoodCount);
    runs.addAll(ContList, goodWordsAfter, ContList.size());
    runs.addAll(UnitList);
    runs.flush();
    for (const auto& city : CityList)
        city.Save(out);
    runs.addAll(ClnyList);
    runs.flush();
    detail::writeWords32Exactly(out, PalvPrefixWords, kPalvPrefixWordCount);
    out.writeI32(StartYear);
    out.writeI32(RetirementYear);
    runs.addAll(PalvList);
    runs.flush();
    Hist.Save(out);
    runs.add(Tutr);
    runs.add(Faxx);
    runs.flush();
    Rpls.Save(out);
}

} // namespace marrow
