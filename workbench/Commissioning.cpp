#include "workbench/Commissioning.h"

#include "foundation/Text.h"
#include "platform/Scope.h"

namespace workbench
{
namespace
{

// "P401 Motor Nominal Current 1", in tenths of an ampere.
constexpr ULONG NominalCurrent = 1066;
constexpr USHORT CurrentFound = 80;
constexpr USHORT CurrentWanted = 125;

constexpr int ProgressStep = 10;
constexpr std::size_t PercentArgument = 2; // of OnProgress

HRESULT Verify(bool condition)
{
    return condition ? S_OK : E_FAIL;
}

HRESULT VerifyDataSetIsTheRelays(Device& device)
{
    std::map<ULONG, USHORT> values;
    RETURN_IF_FAILED(device.GetValues(values));
    return Verify(values == device.Relay().registers);
}

HRESULT Connect(Device& device)
{
    RETURN_IF_FAILED(device.Connect());
    return Verify(device.IsOnline());
}

HRESULT Upload(Device& device)
{
    RETURN_IF_FAILED(device.Run(Transfer::Upload));
    return VerifyDataSetIsTheRelays(device);
}

HRESULT Download(Device& device)
{
    RETURN_IF_FAILED(device.Run(Transfer::Download));
    return Verify(device.Relay().registers[NominalCurrent] == CurrentWanted);
}

HRESULT Compare(Device& device)
{
    std::wstring outcome;
    RETURN_IF_FAILED(device.Compare(outcome));
    return Verify(outcome == L"equal");
}

HRESULT Load(Device& device, IStream* dataSet)
{
    RETURN_IF_FAILED(device.Open(dataSet));
    return VerifyDataSetIsTheRelays(device);
}

} // namespace

HRESULT RunCommissioningPass(Device& device, const std::function<void(TextView)>& print)
{
    ComPtr<IStream> dataSet;
    const std::pair<const wchar_t*, std::function<HRESULT()>> steps[] = {
        {L"Create the DTM", [&] { return device.Open(); }},
        {L"Connect", [&] { return Connect(device); }},
        {L"Upload", [&] { return Upload(device); }},
        {L"Set the nominal current to 12.5 A", [&] { return device.SetValue(NominalCurrent, CurrentWanted); }},
        {L"Download", [&] { return Download(device); }},
        {L"Compare", [&] { return Compare(device); }},
        {L"Save", [&] { return device.Save(dataSet); }},
        {L"Disconnect and release", [&] { return device.Close(); }},
        {L"Load", [&] { return Load(device, dataSet.get()); }},
        {L"Release", [&] { return device.Close(); }},
    };

    device.Relay().registers[NominalCurrent] = CurrentFound;
    int nextPercent = 0;
    const auto showProgress = [&](const FrameCall& call) {
        const bool shows = call.method == L"OnProgress" && call.arguments.back() == L"TRUE";
        if (const int percent = shows ? std::stoi(call.arguments[PercentArgument]) : -1; percent >= nextPercent)
        {
            print(FormatBSTR(L" %d%%", percent));
            nextPercent = (percent / ProgressStep + 1) * ProgressStep;
        }
    };
    const ScopedValue<decltype(FrameContainer::onCall)> hook(device.Frame().onCall, showProgress);

    for (const auto& [name, step] : steps)
    {
        print(FormatBSTR(L"%s ...", name));
        nextPercent = 0;
        const std::size_t earlierMessages = device.Frame().ErrorMessages().size();
        const HRESULT result = step();
        print(SUCCEEDED(result) ? Bstr(L" done\n") : FormatBSTR(L" FAILED (0x%08X)\n", result));
        if (SUCCEEDED(result))
            continue;
        const std::vector<std::wstring> messages = device.Frame().ErrorMessages();
        for (const std::wstring& message : std::span(messages).subspan(earlierMessages))
            print(FormatBSTR(L"    %s\n", message));
        return result;
    }
    return S_OK;
}

} // namespace workbench
