// The words the faces give for a game edit they cannot make: the reason that decides
// comes first, not a later one that also holds.

#include "document/FormModel.h"
#include "document/GameEdits.h"
#include "document/GameView.h"
#include "support/DocTesting.h"
#include "support/LaterSaveBuilder.h"

#include <gtest/gtest.h>

namespace marrow {
namespace {

TEST(GameEditorTest, AnEraIsRefusedForWhatTheRulesLack)
{
    struct Case {
        const char* name;
        bool tables;
        std::int32_t era;
        const char* says;
    };
    const Case cases[] = {
        // Without rules tables no era has technologies, but the missing table is the reason.
        {"no rules tables", false, 1, "no technology table"},
        {"an era no technology has", true, 99, "The rules hold no technology of era 99."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::LaterSavePlan plan;
        plan.rules.tables = c.tables;
        CollectingSink sink;
        const auto doc = test::loadSave(test::buildLaterSave(plan), sink);
        const FormModel form(*doc);
        const GameContents game = readGame(*doc, form);
        const GameEdit edit = GameEditor(*doc, game).grantEra(1, c.era, ExtraTechs::Take);
        EXPECT_FALSE(edit.question);
        EXPECT_NE(edit.plan.refusal.find(c.says), std::string::npos) << edit.plan.refusal;
        EXPECT_TRUE(edit.plan.stores.empty());
    }
}

} // namespace
} // namespace marrow
