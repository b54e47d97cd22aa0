#pragma once

// The workbench's device as a test needs it: what its frame hears in short words, and ways behind the FDT interfaces.

#include "foundation/Text.h"
#include "interfaces/DtmEvents.h"
#include "interfaces/DtmStates.h"
#include "tests/support/Documents.h"
#include "workbench/Device.h"
#include "workbench/FrameDocuments.h"

#include <algorithm>

using workbench::Fault;
using workbench::FdtVersion;
using workbench::Transfer;
using Bytes = std::vector<BYTE>;

// Whether a life-cycle call answers S_OK and TRUE. Any other success must be S_FALSE and FALSE.
template <class Interface, class... Parameters>
bool Grants(const auto& object, HRESULT (STDMETHODCALLTYPE Interface::*method)(Parameters...), auto... arguments)
{
    VARIANT_BOOL granted = 1;
    const HRESULT result = (*object.*method)(arguments..., &granted);
    EXPECT_RESULT(granted ? S_OK : S_FALSE, result);
    return granted == VARIANT_TRUE;
}

// For IDtm::InitNew and GetDeviceIdentificationInformation.
Bstr DeviceType(TextView name = L"QMR07");

// Its DTM exists from the start. Whatever a test does with that, it must be possible to release it afterwards.
class Project : public workbench::Device
{
public:
    Project();
    explicit Project(ComPtr<IDtm> dtm);
    ~Project();

    HRESULT OpenNew(FdtVersion version = FdtVersion::Fdt12, TextView userLevel = L"planningEngineer");
    HRESULT OpenSaved(std::span<const BYTE> dataSet, TextView userLevel = L"planningEngineer");
    HRESULT Load(std::span<const BYTE> dataSet);
    Bytes Saved();
    std::map<ULONG, USHORT> DataSet(); // as GetValues gives it

    DtmState State() const;
    void SetState(DtmState state);
    HRESULT Edit(ULONG parameterId, const Variant& value);
    std::wstring Value(ULONG parameterId) const; // as Describe gives it

    HRESULT Raise(auto event, const VARIANT& argument = Variant())
    {
        return As<IxtFdtDtmEvents>()->OnEvent(Variant(event), argument);
    }

    bool Awaits(const std::wstring& entry) const;
    std::ptrdiff_t TimesHeard(const std::wstring& entry) const { return std::ranges::count(heard, entry); }
    Texts TakeHeard() { return std::exchange(heard, {}); }

    // Whether the frame has at any time gone without a call for nearly as long as the DTM's shortest wait for another
    // thread. Unlike a limit for a whole test, this does not depend on the speed of the machine.
    bool HasStalled() const;

    Texts heard;
    std::vector<bool> outcomes; // of the transfers
    std::wstring userAnswer = L"buttonYes";

    // Once each, inside the callback that gives this entry. "functions" is one too, though it is not kept in `heard`.
    std::map<std::wstring, std::function<void()>> on;

private:
    void Hear(const workbench::FrameCall& call);

    ULONGLONG m_lastCall = GetTickCount64();
    bool m_stalled = false;
};
