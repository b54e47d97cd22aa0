#pragma once

#include <windows.h>

#include <string>
#include <typeinfo>
#include <vector>

// The workbench's objects stand in for code of others: the frame application's container and callbacks, a control's
// site, a channel and its relay, a data set's property bag. Work's own code must call them as OutsideCode, since COM
// waits inside a call to such an object when it lies in another apartment, and serves whatever arrives meanwhile. A
// stand-in notes each time it is entered while work's own code runs, and lets the call go on; the tests fail on what
// was noted.
//
//     class CExample : public IExample, public StandIn<CExample>
//     {
//         STDMETHODIMP Method() override
//         {
//             NOTE_STAND_IN_ENTRY();
//             ...
//         }
//         STDMETHODIMP Other() override { return Noted(__func__, E_NOTIMPL); }
//
// QueryInterface, AddRef and Release note themselves. The site of a control host is the platform's, since the DTM hosts
// controls in its own dialogs too; it notes through the host's hook (ControlSite.h).

namespace workbench
{

// One place that entered a stand-in unmarked, however often.
struct UnmarkedEntry
{
    std::string object; // such as "workbench::FrameContainer"
    std::string method;
    std::vector<std::string> callers; // the return addresses in the system's modules, innermost first: "dtm.dll+1a2b"
    unsigned count = 0;
};

// Does nothing outside work's own code.
void NoteEntryIfUnmarked(const std::type_info& object, const char* method) noexcept;

// What was noted since the last call, in the order first noted.
std::vector<UnmarkedEntry> TakeUnmarkedEntries();

// "workbench::FrameContainer::LockDataSet, 2 times, called from QMR07_R20A.dll+1a2b3 < QMR07_R20A.dll+4c5d6"
std::string Describe(const UnmarkedEntry& entry);

template <class Self>
class StandIn
{
public:
    // For ComObject.
    void OnUnknownEntry(const char* method) const noexcept { NoteEntryIfUnmarked(typeid(Self), method); }

protected:
    void NoteEntry(const char* method) const noexcept { NoteEntryIfUnmarked(typeid(Self), method); }

    // For a method of one line.
    HRESULT Noted(const char* method, HRESULT result) const noexcept
    {
        NoteEntry(method);
        return result;
    }
};

} // namespace workbench

// The first line of each COM method of a stand-in.
#define NOTE_STAND_IN_ENTRY() this->NoteEntry(__func__)
