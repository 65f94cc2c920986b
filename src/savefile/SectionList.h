#pragma once
// The plain sections of one kind that a document holds, in file order. Until a record is
// asked for, the list is the runs of the kept image its sections stand in: a map's
// hundreds of thousands of sections then cost a few words, load without a record each,
// and are written as the runs they are. The first access to the records makes them
// (views of the same sections); from then on the list holds those records.

#include "SectionRecords.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace marrow {

template <typename Record>
class SectionList {
public:
    using value_type = Record;
    using iterator = typename std::vector<Record>::iterator;
    using const_iterator = typename std::vector<Record>::const_iterator;

    // Consecutive sections of the kept image (no image exceeds a 32-bit size).
    struct Run {
        const std::uint8_t* data;
        std::uint32_t bytes;
        std::uint32_t count;
    };

    // Appends a record. One that views its section in the kept image (as every loaded
    // one does) extends the runs while no record was made.
    void push_back(const Record& record)
    {
        const auto section = record.unchangedSection();
        if (!made_ && !section.empty()) {
            if (!runs_.empty() && runs_.back().data + runs_.back().bytes == section.data()) {
                runs_.back().bytes += static_cast<std::uint32_t>(section.size());
                ++runs_.back().count;
                ++count_;
                return;
            }
            // Runs shorter than two sections on average would take more room than the
            // records: a file of scattered sections gets its records at once.
            if (runs_.size() < kRunsBeforeCheck || 2 * runs_.size() <= count_) {
                runs_.push_back({section.data(), static_cast<std::uint32_t>(section.size()), 1});
                ++count_;
                return;
            }
        }
        make();
        records_.push_back(record);
    }
    Record& emplace_back()
    {
        make();
        return records_.emplace_back();
    }

    [[nodiscard]] std::size_t size() const noexcept { return made_ ? records_.size() : count_; }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    // The runs the sections stand in; empty once the records were made (then they say
    // what to write).
    [[nodiscard]] std::span<const Run> imageRuns() const noexcept { return made_ ? std::span<const Run>() : runs_; }

    // The records, made on first use. Const access makes them too: what the list holds
    // does not change by it.
    [[nodiscard]] Record& operator[](std::size_t i) { return records()[i]; }
    [[nodiscard]] const Record& operator[](std::size_t i) const { return records()[i]; }
    [[nodiscard]] iterator begin() { return records().begin(); }
    [[nodiscard]] iterator end() { return records().end(); }
    [[nodiscard]] const_iterator begin() const { return records().begin(); }
    [[nodiscard]] const_iterator end() const { return records().end(); }

    void clear() noexcept
    {
        runs_.clear();
        records_.clear();
        count_ = 0;
        made_ = false;
    }

private:
    std::vector<Record>& records() const
    {
        make();
        return records_;
    }
    void make() const
    {
        if (made_)
            return;
        records_.reserve(count_);
        for (const Run& run : runs_) {
            const std::uint8_t* frame = run.data;
            for (std::size_t i = 0; i < run.count; ++i) {
                Record& record = records_.emplace_back();
                record.Data = SectionBytes::viewing(frame);
                frame += kSectionFrameSize + record.Data.size();
            }
        }
        runs_.clear();
        runs_.shrink_to_fit();
        made_ = true;
    }

    static constexpr std::size_t kRunsBeforeCheck = 64;

    mutable std::vector<Run> runs_;
    mutable std::vector<Record> records_;
    std::size_t count_ = 0;  // sections in the runs
    mutable bool made_ = false;
};

} // namespace marrow
