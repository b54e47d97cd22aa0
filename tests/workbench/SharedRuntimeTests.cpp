// A 32-bit frame application that already holds the compiler's shared runtime, as one with a plug-in built against it
// does, has the start-up code of each DLL register the DLL's frame records there rather than with the DLL. Each DLL's
// exceptions must unwind all the same: the DTM and the toolkit answer a failure where their code throws, and the small
// DLL with exceptions of its own catches them.

#include "foundation/Text.h"
#include "interfaces/Toolkit.h"
#include "platform/Handles.h"
#include "platform/Module.h"
#include "tests/support/Testing.h"
#include "workbench/Device.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

using namespace workbench;

// The 32-bit compiler ships it; the build puts it beside the test programs.
constexpr wchar_t SharedRuntime[] = L"libgcc_s_dw2-1.dll";

// Longer than the longest text that the DLLs write: writing it throws inside them.
constexpr std::size_t TooLongText = 600'000;

[[noreturn]] void Stop(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(EXIT_FAILURE);
}

std::string Hex(HRESULT result)
{
    return ToAnsi(FormatBSTR(L"0x%08X", result));
}

// The DTM throws where it writes its PARAMETERS document with a tag too long for it.
void TheDtmAnswersAFailure()
{
    Device device;
    if (const HRESULT opened = device.Open(); FAILED(opened))
        Stop("the DTM fails to open with " + Hex(opened));
    const auto parameters = device.As<IDtmParameter>();
    Bstr document;
    if (FAILED(parameters->GetParameters(nullptr, document.put())))
        Stop("the DTM gives no PARAMETERS document");
    std::wstring text = document.str();
    const std::wstring tag = L"fdt:tag=\"";
    const std::size_t start = text.find(tag) + tag.size();
    text.replace(start, text.find(L'"', start) - start, TooLongText, L'T');
    if (const HRESULT set = Ask(parameters.get(), &IDtmParameter::SetParameters, nullptr, Bstr(text).get());
        set != S_OK)
        Stop("the DTM refuses the long tag with " + Hex(set));
    for (int call = 0; call < 3; ++call)
    {
        Bstr written;
        if (SUCCEEDED(parameters->GetParameters(nullptr, written.put())))
            Stop("the DTM writes a tag longer than it can");
    }
    if (FAILED(device.Close()))
        Stop("the DTM fails to close");
}

// A channel of the toolkit throws where it exports a document too long for it.
void TheToolkitAnswersAFailure()
{
    ComPtr<IxtFdtChannelParameters> channel;
    if (const HRESULT created = CreateInstance(CLSID_xtDpChannel, channel); FAILED(created))
        Stop("no channel of the toolkit: " + Hex(created));
    if (FAILED(channel->SetDocument(Bstr(std::wstring(TooLongText, L'D')).get(), Variant())))
        Stop("the channel refuses its document");
    Bstr exported;
    if (const HRESULT result = channel.As<IxtFdtParametersImportExport>()->ExportParameters(exported.put());
        result != E_FAIL)
        Stop("the channel's export of a document too long gives " + Hex(result));
}

void TheSmallDllCatchesItsOwn()
{
    const Unique<HMODULE, FreeLibrary> module(LoadLibraryW(L"ThreadLocals.dll"));
    const auto unwind = reinterpret_cast<int (*)()>(
        reinterpret_cast<void*>(module ? GetProcAddress(module.get(), "UnwindThroughThreeCalls") : nullptr));
    if (!unwind)
        Stop("the small DLL does not load");
    if (const int unwound = unwind(); unwound != 2)
        Stop("the small DLL's exception destroyed " + std::to_string(unwound) + " objects on its way, not 2");
}

// Runs in a process of its own, in which nothing has loaded the DLLs but their registration, which unloaded them.
[[noreturn]] void ThrowAndCatchInEachDll()
{
    if (GetModuleHandleW(L"QMR07_R20A.dll") || GetModuleHandleW(L"xtFdtToolkit.dll") ||
        GetModuleHandleW(L"ThreadLocals.dll"))
        Stop("a DLL is loaded before the shared runtime");
    const auto path = std::filesystem::path(ModuleFileName()).parent_path() / SharedRuntime;
    const HMODULE runtime = LoadLibraryW(path.c_str());
    if (!runtime)
        Stop("the compiler's shared runtime does not load from " + ToAnsi(path.wstring()));
    TheSmallDllCatchesItsOwn();
    TheToolkitAnswersAFailure();
    TheDtmAnswersAFailure();
    // The start-up code of each DLL that registered its records with the shared runtime holds it while the DLL is
    // loaded, as the toolkit and the DTM still are: the records went there, as in such a frame application.
    FreeLibrary(runtime);
    if (!GetModuleHandleW(SharedRuntime))
        Stop("no DLL registered its frame records with the shared runtime");
    std::exit(EXIT_SUCCESS);
}

TEST(SharedRuntimeDeathTest, EachDllCatchesItsOwnExceptionsWhereTheFrameHoldsTheCompilersSharedRuntime)
{
    if (sizeof(void*) != 4)
        GTEST_SKIP() << "64-bit code unwinds through the system's tables";
    EXPECT_EXIT(ThrowAndCatchInEachDll(), ::testing::ExitedWithCode(EXIT_SUCCESS), "");
}

} // namespace
