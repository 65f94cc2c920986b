// Where a race's name ends in its record: an early rules block's name runs to its NUL (or
// its record's end), a later one's stops with its 40-byte field.

#include "rules/RaceRecord.h"
#include "support/SaveBuilder.h"

#include <gtest/gtest.h>

namespace marrow {
namespace {

using test::Bytes;

TEST(RaceRecordTest, NameEndsAsItsGenerationReadsIt)
{
    for (const std::size_t length : {39u, 40u, 41u, 60u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        Bytes terminated;
        terminated.u32(0).u32(0).zeros(128).text(name).text("after", false);
        Bytes runsToTheEnd;
        runsToTheEnd.u32(0).u32(0).zeros(128).text(name, false);

        EXPECT_EQ(raceNameInRecord(terminated.data, RaceNameEnd::NulOrRecordEnd), name);
        EXPECT_EQ(raceNameInRecord(runsToTheEnd.data, RaceNameEnd::NulOrRecordEnd), name);
        EXPECT_EQ(raceNameInRecord(terminated.data, RaceNameEnd::Field40), name.substr(0, 40));
        EXPECT_EQ(raceNameInRecord(runsToTheEnd.data, RaceNameEnd::Field40), name.substr(0, 40));
    }
}

} // namespace
} // namespace marrow
