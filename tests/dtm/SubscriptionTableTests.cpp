/*
 * Checks that a table turns a control's new list of parameters into the steps from its previous
 * list. Apply writes those steps as one text, with + for an added subscription, - for a removed
 * one and ~ for a changed cycle time, so each expectation shows content and order together. The
 * expectations build on one another, because the table remembers the last list of each key.
 */
#include "dtm/SubscriptionTable.h"
#include "tests/support/Testing.h"

namespace
{

// Such as "+1000@5000 -1001@5000 ~1002@1000".
std::string Apply(SubscriptionTable& table, TextView key, std::vector<SParamUpdateInfo> list)
{
    std::string text;
    for (const auto& [command, subscription] : table.Apply(key, list))
    {
        text += text.empty() ? "" : " ";
        text += command == DtmThreadCommand::SubscriptionAdded     ? '+'
                : command == DtmThreadCommand::SubscriptionRemoved ? '-'
                                                                   : '~';
        text += std::to_string(subscription.parameterId) + '@' + std::to_string(subscription.cycleTime);
    }
    return text;
}

TEST(SubscriptionTable, AnswersTheDifferencesToEachControlsLastList)
{
    SubscriptionTable table;
    EXPECT_EQ(Apply(table, L"a", {{1000, 5000}, {1001, 5000}}), "+1000@5000 +1001@5000");
    // Keys differ by case: "A" has no list yet, so 1001 is new to it although "a" has it.
    EXPECT_EQ(Apply(table, L"A", {{1001, 5000}}), "+1001@5000");
    EXPECT_EQ(Apply(table, L"a", {{1001, 5000}, {1002, 5000}}), "+1002@5000 -1000@5000");
    EXPECT_EQ(Apply(table, L"a", {{1002, 1000}, {1001, 5000}}), "~1002@1000");
    EXPECT_EQ(Apply(table, L"a", {}), "-1001@5000 -1002@1000");
    EXPECT_EQ(Apply(table, L"a", {}), "");
    // A parameter listed twice is added with the first cycle time and changed to the second.
    EXPECT_EQ(Apply(table, L"a", {{7, 100}, {7, 200}}), "+7@100 ~7@200");
    EXPECT_EQ(Apply(table, L"A", {}), "-1001@5000");
}

} // namespace
