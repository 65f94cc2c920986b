#pragma once
// What one edit of the game stores, worked out before a byte is written: every copy the
// file keeps of what it changes, so that they still agree afterwards. A plan is refused
// (with the reason), a no-change (nothing to store), or a list of stores. Commands apply
// plans; nothing else writes these bytes.

#include "savefile/BytePatch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace marrow::later {

using Store = ImageStore;

// One changed value as the faces report it: what, whose, from and to.
struct PlannedChange {
    std::string what;          // "tech 12 known", "experience", "owner", ...
    std::string subjectKind;   // "slot", "city" or "unit"
    std::int64_t subject = 0;
    std::int64_t from = 0;
    std::int64_t to = 0;
};

struct EditPlan {
    std::vector<Store> stores;
    std::vector<PlannedChange> changes;
    std::string refusal;   // non-empty: refused, stores empty
    std::string noChange;  // non-empty: the file already holds it; stores empty

    [[nodiscard]] bool refused() const noexcept { return !refusal.empty(); }
    [[nodiscard]] static EditPlan refuse(std::string why)
    {
        EditPlan plan;
        plan.refusal = std::move(why);
        return plan;
    }
    [[nodiscard]] static EditPlan unchanged(std::string why)
    {
        EditPlan plan;
        plan.noChange = std::move(why);
        return plan;
    }
};

// A copy that does not agree with the others: which fact, whose, where, and what each
// copy holds.
struct Disagreement {
    std::string fact;
    std::string subjectKind;  // "slot", "city" or "unit"
    std::int64_t subject = 0;
    std::size_t offset = 0;   // the copy found to differ
    std::vector<std::pair<std::string, std::int64_t>> copies;
};

} // namespace marrow::later
