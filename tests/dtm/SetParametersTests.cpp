// Values in documents from outside that must not reach the data set.

#include "foundation/Text.h"
#include "parameters/ParameterAccess.h"
#include "tests/support/Testing.h"
#include "workbench/Device.h"

namespace
{

using namespace workbench;

// The DTM's own document is sent back with one text changed, so the outcome depends on that text
// alone. An empty value is no error, but it sets nothing either.
TEST(SetParameters, RefusesAValueThatIsNoneOfItsTypeAndPassesOverAMissingOne)
{
    constexpr ULONG nominalVoltage = 1065; // 0 to 999, 380 by default
    Device device;
    Bstr document;
    ASSERT_OK(device.Open());
    // Not the default of 380, so a reset to the default would show as well.
    ASSERT_OK(device.SetValue(nominalVoltage, 693));
    ASSERT_OK(device.As<IDtmParameter>()->GetParameters(nullptr, document.put()));

    const std::pair<const wchar_t*, HRESULT> cases[] = {
        {L"\"70000\"", E_FAIL},   {L"\"-1\"", E_FAIL},   {L"\"400.5\"", E_FAIL},
        {L"\"400,000\"", E_FAIL}, {L"\"high\"", E_FAIL}, {L"\"\"", S_OK},
    };
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE(text);
        // Starts from the unchanged document in each round. The quotes in the pattern keep it from
        // matching 693 inside a longer number.
        const Bstr changed(ReplaceAll(document, L"\"693\"", text));
        ULONG value = 0;
        EXPECT_RESULT(expected,
                      Ask(device.As<IDtmParameter>().get(), &IDtmParameter::SetParameters, nullptr, changed.get()));
        EXPECT_OK(ReadParameterAttribute(device.Dtm(), nominalVoltage, ParInfoAttribute::Value, value));
        EXPECT_EQ(value, 693u);
    }
}

} // namespace
