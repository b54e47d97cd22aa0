/*
 * Stands in for the frame application's side of FDT and lets its owner steer and inspect it.
 * Public members decide the answers; the calls that a DTM makes are then read from the log or
 * awaited with WaitUntil. Plain notifications are written here because they only record, while
 * methods that hand back a result are mostly in the source file. The log and the settings are
 * shared without a lock between the DTM's callbacks and the code that reads them.
 */
#pragma once

#include "platform/Bstr.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"
#include "platform/Event.h"
#include "workbench/StandIn.h"

#include <functional>
#include <map>
#include <vector>

namespace workbench
{

enum class FdtVersion
{
    // A query for IDtmEvents2 or IDtmSingleDeviceDataAccessEvents fails with this version.
    Fdt12,
    // Both of those interfaces are offered.
    Fdt121,
};

// One call that the frame got. A flag reads "TRUE" or "FALSE".
struct FrameCall
{
    // The interface method's plain name, such as "OnProgress"; CallsOf compares it exactly.
    std::wstring method;
    // In the order of the method's parameters, without the result pointer: LockDataSet leaves one,
    // the tag, and OnProgress leaves four.
    std::vector<std::wstring> arguments;
};

// An FDTUserMessage, as a message box needs it.
struct UserQuestion
{
    // ReadQuestion fills these members by position, so a change of their order has to be made
    // there too.
    std::wstring title;
    std::wstring text;
    std::wstring type;          // such as "messageQuestion"
    std::wstring buttons;       // such as "buttonsYesNo"
    std::wstring defaultButton; // such as "buttonYes"
};

// The container object of a frame application. It records every call and decides by its members. Each call that it
// records notes itself as an entry of a stand-in.
class FrameContainer : public FdtDual<IFdtContainer>,
                       public FdtDual<IDtmEvents>,
                       public FdtDual<IDtmAuditTrailEvents>,
                       public FdtDual<IFdtDialog>,
                       public FdtDual<IFdtActiveX>,
                       public FdtDual<IFdtTopology>,
                       public FdtDual<IDtmEvents2>,
                       public FdtDual<IDtmSingleDeviceDataAccessEvents>,
                       public StandIn<FrameContainer>
{
public:
    using Interfaces = InterfaceList<IFdtContainer, Via<IDispatch, IFdtContainer>, IDtmEvents, IDtmAuditTrailEvents,
                                     IFdtDialog, IFdtActiveX, IFdtTopology>;

    explicit FrameContainer(FdtVersion fdtVersion) : version(fdtVersion) {}
    // Adds the interfaces that depend on version. It reads version at each query, so a later
    // change does not take back a pointer that a DTM already holds.
    HRESULT QueryOtherInterface(REFIID iid, void** object);

    // How it behaves. Without a hook it agrees to a request, and answers a question with the default button.
    FdtVersion version;
    // Handed out by GetXmlSchemaPath as it stands, with no test that the folder exists.
    std::wstring schemaFolder;
    // Read at each request, after onCall has run, so it may change between calls or within one.
    bool grantsLock = true;
    // Not enough by itself: an unlock is refused too while locked is false.
    bool grantsUnlock = true;
    // For OnStartTransaction alone; OnEndTransaction does not consult it.
    bool grantsAuditTransaction = true;
    // An exception from this hook becomes the call's HRESULT, although the call is already in the
    // list.
    std::function<void(const FrameCall&)> onCall;                // runs inside the call, after it was recorded
    std::function<std::wstring(const UserQuestion&)> onQuestion; // gives the button, or nothing for no answer
    // False refuses the request. Without this hook the frame agrees, but it creates no control
    // itself.
    std::function<bool(TextView functionCall)> onOpenControl;
    std::function<bool(TextView invokeId)> onCloseControl;
    // An entry holds a reference to its DTM until it is erased or the frame goes;
    // GetDtmForSystemTag gives out further ones.
    std::map<std::wstring, ComPtr<IDtm>> dtms;                  // by system tag
    std::map<std::wstring, std::vector<std::wstring>> children; // system tags, by channel path

    // What it was told.
    std::vector<FrameCall> calls;
    // LockDataSet sets it to its answer, and a granted UnlockDataSet clears it.
    bool locked = false;

    // Gives copies in the order of arrival, which stay valid while further calls come in.
    std::vector<FrameCall> CallsOf(std::wstring_view method) const;
    std::size_t Count(std::wstring_view method) const { return CallsOf(method).size(); }

    // The texts of OnErrorMessage.
    std::vector<std::wstring> ErrorMessages() const;

    // Dispatches messages until the condition holds; it is tested after every call. False when it does not in time.
    bool WaitUntil(const std::function<bool()>& condition, DWORD milliseconds = 20000);

    // Requests with a VARIANT_BOOL result go through Decide. A null result pointer gives
    // E_POINTER, and such a call is not in the log.
    STDMETHODIMP SaveRequest(BSTR tag, VARIANT_BOOL* result) override;
    STDMETHODIMP LockDataSet(BSTR tag, VARIANT_BOOL* result) override;
    STDMETHODIMP UnlockDataSet(BSTR tag, VARIANT_BOOL* result) override;
    STDMETHODIMP GetXmlSchemaPath(BSTR* result) override;

    STDMETHODIMP OnParameterChanged(BSTR tag, BSTR text) override { return Record("OnParameterChanged", {tag, text}); }
    // ErrorMessages takes the last argument, so the text has to stay there.
    STDMETHODIMP OnErrorMessage(BSTR tag, BSTR text) override { return Record("OnErrorMessage", {tag, text}); }
    STDMETHODIMP OnProgress(BSTR tag, BSTR title, short percent, VARIANT_BOOL show) override;
    // The id comes first, so that a callback can be matched to the request that it finishes.
    STDMETHODIMP OnUploadFinished(BSTR id, VARIANT_BOOL ok) override
    {
        return Record("OnUploadFinished", {id, Flag(ok)});
    }
    STDMETHODIMP OnDownloadFinished(BSTR id, VARIANT_BOOL ok) override
    {
        return Record("OnDownloadFinished", {id, Flag(ok)});
    }
    // FunctionControl::Close waits for this entry and compares its first argument with its own
    // invoke id.
    STDMETHODIMP OnApplicationClosed(BSTR id) override { return Record("OnApplicationClosed", {id}); }
    STDMETHODIMP OnFunctionChanged(BSTR tag) override { return Record("OnFunctionChanged", {tag}); }
    STDMETHODIMP OnChannelFunctionChanged(BSTR tag, BSTR path) override
    {
        return Record("OnChannelFunctionChanged", {tag, path});
    }
    STDMETHODIMP OnPrint(BSTR tag, BSTR call) override { return Record("OnPrint", {tag, call}); }
    STDMETHODIMP OnNavigation(BSTR tag) override { return Record("OnNavigation", {tag}); }
    STDMETHODIMP OnOnlineStateChanged(BSTR tag, VARIANT_BOOL online) override
    {
        return Record("OnOnlineStateChanged", {tag, Flag(online)});
    }
    STDMETHODIMP OnPreparedToRelease(BSTR tag) override { return Record("OnPreparedToRelease", {tag}); }
    STDMETHODIMP OnPreparedToReleaseCommunication(BSTR tag) override
    {
        return Record("OnPreparedToReleaseCommunication", {tag});
    }
    STDMETHODIMP OnInvokedFunctionFinished(BSTR id, VARIANT_BOOL ok) override
    {
        return Record("OnInvokedFunctionFinished", {id, Flag(ok)});
    }
    STDMETHODIMP OnScanResponse(BSTR id, BSTR text) override { return Record("OnScanResponse", {id, text}); }

    // Part of IDtmEvents2, so a DTM gets at it only with version Fdt121.
    STDMETHODIMP OnStateChanged(BSTR tag, BSTR text) override { return Record("OnStateChanged", {tag, text}); }

    // This method and the next three are IDtmSingleDeviceDataAccessEvents, which depends on
    // version in the same way.
    STDMETHODIMP OnItemListResponse(BSTR id, BSTR text) override { return Record("OnItemListResponse", {id, text}); }
    STDMETHODIMP OnDeviceItemListChanged(BSTR tag) override { return Record("OnDeviceItemListChanged", {tag}); }
    STDMETHODIMP OnReadResponse(BSTR id, BSTR text) override { return Record("OnReadResponse", {id, text}); }
    STDMETHODIMP OnWriteResponse(BSTR id, BSTR text) override { return Record("OnWriteResponse", {id, text}); }

    STDMETHODIMP OnStartTransaction(BSTR tag, VARIANT_BOOL* result) override;
    STDMETHODIMP OnAuditTrailEvent(BSTR tag, BSTR text) override { return Record("OnAuditTrailEvent", {tag, text}); }
    STDMETHODIMP OnEndTransaction(BSTR tag, VARIANT_BOOL* result) override;

    // Answers within the call, so the DTM waits for as long as onQuestion takes.
    STDMETHODIMP UserDialog(BSTR tag, BSTR userMessage, BSTR* result) override;

    STDMETHODIMP OpenActiveXControlRequest(BSTR tag, BSTR functionCall, VARIANT_BOOL* result) override;
    STDMETHODIMP CloseActiveXControlRequest(BSTR id, VARIANT_BOOL* result) override;

    // The topology is what children and dtms say; neither is checked against the other.
    STDMETHODIMP GetChildNodes(BSTR tag, BSTR channelPath, BSTR* result) override;
    STDMETHODIMP GetDtmForSystemTag(BSTR tag, IDtm** result) override;
    STDMETHODIMP ReleaseDtmForSystemTag(BSTR tag, VARIANT_BOOL* result) override;
    // This method and the next four bypass Record: they answer E_NOTIMPL, leave no entry in calls
    // and do not run onCall.
    STDMETHODIMP GetParentNodes(BSTR, BSTR*) override { return Noted(__func__, E_NOTIMPL); }
    STDMETHODIMP CreateChild(BSTR, BSTR, BSTR*) override { return Noted(__func__, E_NOTIMPL); }
    STDMETHODIMP DeleteChild(BSTR, BSTR, VARIANT_BOOL*) override { return Noted(__func__, E_NOTIMPL); }
    STDMETHODIMP GetDtmInfoList(BSTR*) override { return Noted(__func__, E_NOTIMPL); }
    STDMETHODIMP MoveChild(BSTR, BSTR, VARIANT_BOOL*) override { return Noted(__func__, E_NOTIMPL); }

private:
    // Any value but 0 reads "TRUE", not just VARIANT_TRUE, which is -1.
    static TextView Flag(VARIANT_BOOL value) noexcept { return value ? L"TRUE" : L"FALSE"; }
    // It turns exceptions into an HRESULT, so the one-line overrides above need no try of their
    // own.
    HRESULT Record(const char* method, std::initializer_list<TextView> arguments) noexcept;
    // An empty decision means yes. The decision runs after the call was recorded, and not at all
    // when recording failed.
    HRESULT Decide(const char* method, std::initializer_list<TextView> arguments, VARIANT_BOOL* result,
                   const std::function<bool()>& decision = {}) noexcept;

    // Set by Record and reset by WaitUntil. A spare wake-up only costs another test of the
    // condition.
    CEventHandle m_called;
};

} // namespace workbench
