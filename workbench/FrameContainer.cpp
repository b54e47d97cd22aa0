/*
 * Answers a DTM's calls the way a frame application would, and keeps a log of them. Notifications
 * and requests run through Record, which stores the call, wakes WaitUntil and runs the onCall
 * hook; Decide adds a yes or no that is worked out after the hook has run. A hook can therefore
 * change a member such as grantsLock in time for the very call that it sees. Exceptions become
 * HRESULTs before they reach the COM caller.
 */
#include "workbench/FrameContainer.h"

#include "foundation/Text.h"
#include "foundation/Xml.h"

#include <algorithm>
#include <cstring>

namespace workbench
{
namespace
{

UserQuestion ReadQuestion(IXMLDOMNode* message)
{
    // The result of ReadXPathBSTR is not looked at, so an absent attribute does not stop the
    // question.
    const auto text = [message](const wchar_t* xpath) {
        Bstr value;
        ReadXPathBSTR(message, xpath, value);
        return value.str();
    };
    // In the order of UserQuestion's members: all five are strings, so the compiler would not
    // notice a swap.
    return {text(L"@title"), text(L"TextLine/@fdt:string"), text(L"@messageType"), text(L"@messageButtons"),
            text(L"@messageDefault")};
}

} // namespace

// Finds the two interfaces that the class's own list leaves out. The reference that detach gives
// up belongs to the caller.
HRESULT FrameContainer::QueryOtherInterface(REFIID iid, void** object)
{
    using Fdt121Interfaces = InterfaceList<IDtmEvents2, IDtmSingleDeviceDataAccessEvents>;
    *object = ComPtr(version == FdtVersion::Fdt121 ? Fdt121Interfaces::Find(this, iid) : nullptr).detach();
    return *object ? S_OK : E_NOINTERFACE;
}

HRESULT FrameContainer::Record(const char* method, std::initializer_list<TextView> arguments) noexcept
try
{
    NoteEntry(method);
    // Copies the texts, since the BSTRs belong to the caller and need not outlive the call.
    const FrameCall call{std::wstring(method, method + std::strlen(method)), {arguments.begin(), arguments.end()}};
    calls.push_back(call);
    // Set after the entry is stored, so that a wait that wakes up finds the call in the list.
    m_called.Set();
    if (const auto hook = onCall) // a copy, since the hook may replace itself
        hook(call);
    return S_OK;
}
CATCH_RETURN()

HRESULT FrameContainer::Decide(const char* method, std::initializer_list<TextView> arguments, VARIANT_BOOL* result,
                               const std::function<bool()>& decision) noexcept
try
{
    // Tested first: a call without a place for the answer is refused and not recorded.
    RETURN_HR_IF(E_POINTER, !result);
    RETURN_IF_FAILED(Record(method, arguments));
    *result = ToVariantBool(!decision || decision());
    return S_OK;
}
CATCH_RETURN()

std::vector<FrameCall> FrameContainer::CallsOf(std::wstring_view method) const
{
    std::vector<FrameCall> found;
    std::ranges::copy_if(calls, std::back_inserter(found),
                         [method](const FrameCall& call) { return call.method == method; });
    return found;
}

std::vector<std::wstring> FrameContainer::ErrorMessages() const
{
    std::vector<std::wstring> texts;
    // OnErrorMessage records the tag, then the text, so the text is the last argument.
    for (const FrameCall& call : CallsOf(L"OnErrorMessage"))
        texts.push_back(call.arguments.back());
    return texts;
}

bool FrameContainer::WaitUntil(const std::function<bool()>& condition, DWORD milliseconds)
{
    // Some conditions come true without a call.
    constexpr DWORD pollTime = 10;
    // The event is reset before the condition is tested. A call that comes after the test sets it
    // again and ends the wait below at once; the other order could lose that signal. The condition
    // also comes before the clock, so even 0 milliseconds give it one try.
    for (const ULONGLONG end = GetTickCount64() + milliseconds; m_called.Reset(), !condition();)
    {
        if (GetTickCount64() > end)
            return false;
        WaitWithMessageLoop(m_called.get(), pollTime);
    }
    return true;
}

STDMETHODIMP FrameContainer::SaveRequest(BSTR tag, VARIANT_BOOL* result)
{
    return Decide("SaveRequest", {tag}, result);
}

STDMETHODIMP FrameContainer::LockDataSet(BSTR tag, VARIANT_BOOL* result)
{
    // The assignment is also the answer: with grantsLock false, the DTM gets FALSE and locked is
    // false.
    return Decide("LockDataSet", {tag}, result, [this] { return locked = grantsLock; });
}

STDMETHODIMP FrameContainer::UnlockDataSet(BSTR tag, VARIANT_BOOL* result)
{
    // With grantsUnlock false the exchange is skipped and the lock stays. Otherwise the old value
    // is the answer, so a second unlock in a row gets FALSE.
    return Decide("UnlockDataSet", {tag}, result, [this] { return grantsUnlock && std::exchange(locked, false); });
}

STDMETHODIMP FrameContainer::GetXmlSchemaPath(BSTR* result)
try
{
    // Noted but not recorded: it adds nothing to calls and does not run onCall.
    NOTE_STAND_IN_ENTRY();
    RETURN_HR_IF(E_POINTER, !result);
    *result = Bstr(schemaFolder).detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP FrameContainer::OnProgress(BSTR tag, BSTR title, short percent, VARIANT_BOOL show)
try
{
    // For 40 and VARIANT_TRUE the last two arguments read "40" and "TRUE". to_wstring can throw
    // before Record is entered, hence the try around this method.
    return Record("OnProgress", {tag, title, std::to_wstring(percent), Flag(show)});
}
CATCH_RETURN()

STDMETHODIMP FrameContainer::OnStartTransaction(BSTR tag, VARIANT_BOOL* result)
{
    return Decide("OnStartTransaction", {tag}, result, [this] { return grantsAuditTransaction; });
}

STDMETHODIMP FrameContainer::OnEndTransaction(BSTR tag, VARIANT_BOOL* result)
{
    return Decide("OnEndTransaction", {tag}, result);
}

STDMETHODIMP FrameContainer::UserDialog(BSTR tag, BSTR userMessage, BSTR* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = nullptr;
    RETURN_IF_FAILED(Record("UserDialog", {tag, userMessage}));
    XmlDocument document;
    RETURN_IF_FAILED(CreateXMLDocument(userMessage, document));
    const XmlNode message = SelectNode(document.get(), L"FDT/FDTUserMessage");

    const UserQuestion question = ReadQuestion(message.get());
    const Variant answer(onQuestion ? onQuestion(question) : question.defaultButton);
    // No answer from the user is a success with a null result.
    RETURN_HR_IF(S_OK, TextOf(answer).empty());
    // The reply is the DTM's own document, with the chosen button and a status added to its
    // message element.
    RETURN_IF_FAILED(SetNodeAttribute(document.get(), message.get(), L"resultMessage", answer));
    RETURN_IF_FAILED(SetNodeAttribute(document.get(), message.get(), L"resultStatus", Variant(L"ok")));
    return document->get_xml(result);
}
CATCH_RETURN()

STDMETHODIMP FrameContainer::OpenActiveXControlRequest(BSTR tag, BSTR functionCall, VARIANT_BOOL* result)
{
    return Decide("OpenActiveXControlRequest", {tag, functionCall}, result,
                  [&] { return !onOpenControl || onOpenControl(functionCall); });
}

STDMETHODIMP FrameContainer::CloseActiveXControlRequest(BSTR id, VARIANT_BOOL* result)
{
    return Decide("CloseActiveXControlRequest", {id}, result, [&] { return !onCloseControl || onCloseControl(id); });
}

STDMETHODIMP FrameContainer::GetChildNodes(BSTR tag, BSTR channelPath, BSTR* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    RETURN_IF_FAILED(Record("GetChildNodes", {tag, channelPath}));
    std::wstring tags;
    // An unknown path gives an empty list, and operator[] leaves an empty entry for it in
    // children.
    for (const std::wstring& child : children[TextView(channelPath).c_str()])
        tags += FormatBSTR(L"<DtmSystemTag systemTag=\"%s\"/>", EscapeXMLAttribute(child));
    *result = FormatBSTR(L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:DTMSystemTagListSchema.xml\">"
                         L"<DtmChildList><DtmSystemTagList>%s</DtmSystemTagList></DtmChildList></FDT>",
                         tags)
                  .detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP FrameContainer::GetDtmForSystemTag(BSTR tag, IDtm** result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    RETURN_IF_FAILED(Record("GetDtmForSystemTag", {tag}));
    // The reference of the copy goes to the caller, while the map keeps its own. An unknown tag
    // gives null and E_INVALIDARG.
    const auto found = dtms.find(TextView(tag).c_str());
    *result = found != dtms.end() ? ComPtr(found->second).detach() : nullptr;
    return *result ? S_OK : E_INVALIDARG;
}
CATCH_RETURN()

STDMETHODIMP FrameContainer::ReleaseDtmForSystemTag(BSTR tag, VARIANT_BOOL* result)
{
    // dtms stays as it is, so the same tag can be asked for again.
    return Decide("ReleaseDtmForSystemTag", {tag}, result);
}

} // namespace workbench
