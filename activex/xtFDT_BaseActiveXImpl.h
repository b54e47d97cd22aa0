#pragma once

#include "activex/DialogType.h"
#include "activex/DtmParameters.h"
#include "activex/ValueControl.h"
#include "foundation/Text.h"
#include "foundation/xtFDTXMLHandlerImpl.h"
#include "interfaces/ActiveXMessages.h"
#include "interfaces/DtmEvents.h"
#include "interfaces/DtmStates.h"
#include "interfaces/ToolkitDisplay.h"
#include "parameters/ActXParInfo.h"
#include "platform/ComObject.h"
#include "platform/OutsidePtr.h"
#include "platform/Window.h"

// The engine of every page and of the page frame: it binds the rows of a dialog to parameters of the DTM, and is the
// control's side of the DTM's protocol. The final class owns the window and passes its messages to ProcessRowMessage.
//
// The DTM's messages can arrive inside any call to the DTM, also those that the engine makes itself.
class CxtFDT_BaseActiveXImpl : public ToolkitDual<IxtFdtActiveX4>,
                               public Dual<IxtFDTParamGroupDisplayEvent, LIBID_XTFDTDISPLAY4Lib>,
                               public ToolkitDual<IxtFdtActiveXInfo>
{
public:
    using Interfaces = InterfaceList<IxtFdtActiveX4, IxtFdtActiveXInfo, IxtFDTParamGroupDisplayEvent>;

    // IxtFdtActiveX4
    STDMETHODIMP SetDtmState(LONG state) override;
    STDMETHODIMP OutputMessage(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP OnDtmMessage(VARIANT, BSTR text, VARIANT) override;
    STDMETHODIMP OnActiveXMessage(VARIANT messageId, VARIANT data) override;
    STDMETHODIMP Init(IUnknown* dtm, VARIANT_BOOL* ok) override;
    STDMETHODIMP PrepareToRelease(VARIANT_BOOL* ok) override;

    // IxtFdtActiveXInfo
    STDMETHODIMP GetInformation(VARIANT request, VARIANT* answer) override;
    STDMETHODIMP SetInformation(VARIANT, VARIANT) override { return S_FALSE; }
    STDMETHODIMP AttachContainer(IUnknown* container) override;

    // IxtFDTParamGroupDisplayEvent
    STDMETHODIMP OnDisplayEvent(LONG controlId, LONG eventId, VARIANT data) override;

protected:
    struct Row : CActXParInfo
    {
        HWND labelWindow = nullptr;
        HWND unitWindow = nullptr;
        bool entered = false; // by the user, since the DTM's value was shown

        bool HasState(ULONG bits) const noexcept { return (state & bits) == bits; }

        // A row that was locked after the user had changed it counts too: its entry must not pass for applied.
        bool NeedsWriting() const noexcept
        {
            return (state & ROW_STATE_CHANGED) && (state & (ROW_STATE_EDITABLE | ROW_STATE_LOCKED)) &&
                   !(state & ROW_STATE_HIDDEN);
        }
    };

    explicit CxtFDT_BaseActiveXImpl(std::vector<CActXParInfo> parameterMap);
    virtual ~CxtFDT_BaseActiveXImpl() = default;

    // What a page and the frame do differently

    // Null while there is no window.
    virtual HWND DialogWindow() const noexcept = 0;
    virtual HWND FindDialogItem(int id) const noexcept;
    virtual void SetModified(bool modified) { m_modified = modified; }

    // S_FALSE for a message that it does not handle.
    virtual HRESULT HandleActiveXMessage(ActiveXMessage message, const VARIANT& data);
    virtual HRESULT OnParameterNotify(ULONG /*id*/) { return S_OK; }

    // An upload or download has replaced what the user had entered.
    virtual void OnValuesTransferred() { SetModified(false); }

    // WriteChangedRows has written a row's entry into the data set, or to the device.
    virtual void OnRowWritten(bool /*toDevice*/) {}

    // The answers of GetInformation.
    virtual HRESULT GetFunctionCall(Variant& /*answer*/) { return S_FALSE; }
    virtual HRESULT GetParameterIds(std::vector<ULONG>& ids);
    virtual bool WantsCyclicUpdates() const noexcept { return true; }

    virtual HRESULT InitDisplayControls();
    virtual HRESULT OnShowWindow(bool shown);

    // False when the control belongs to no row.
    virtual bool OnValueChanged(int controlId);

    // Every value passes through these two on its way to and from the user.
    virtual HRESULT DisplayParameterValue(ULONG id, const VARIANT& value);
    virtual HRESULT ReadParameterDisplayByID(ULONG id, Variant& value);

    // Binding: xtFDT_BaseActiveXImpl.cpp

    DtmParameters Parameters() const noexcept { return m_parameters; }
    void SetParameters(DtmParameters parameters) noexcept { m_parameters = std::move(parameters); }

    // Null while the control is not bound.
    template <class I>
    ComPtr<I> QueryDtm() const noexcept
    {
        return m_parameters.Handler().As<I>();
    }

    // The control's identity.
    ComPtr<IUnknown> Self() noexcept { return QueryAs<IUnknown>(static_cast<IxtFdtActiveX4*>(this)); }

    CxtFDTXMLHandlerImpl& XmlHandler() noexcept { return m_xmlHandler; }
    DtmState GetDtmState() const noexcept { return m_dtmState; }
    DialogState GetDialogState() const noexcept { return m_dialogState; }
    void SetDialogState(DialogState state) noexcept { m_dialogState = state; }
    ULONG GetDialogType() const noexcept { return m_dialogType; }
    void StoreDialogType(ULONG type) noexcept { m_dialogType = type; }
    bool HasDialogType(ULONG anyOf) const noexcept { return (m_dialogType & anyOf) != 0; }
    LCID GetLanguage() const noexcept { return m_language; }
    UserLevel GetUserLevel() const noexcept { return m_userLevel; }
    bool IsEditingBlocked() const noexcept { return m_editingBlocked; }
    bool IsModified() const noexcept { return m_modified; }

    // While it is true, the notifications of the controls are not the user's doing.
    bool IsUpdatingControls() const noexcept { return m_loading || m_displaying; }

    HRESULT FireDtmEvent(DtmEvent event, const VARIANT& data);
    HRESULT LoadAllRows();
    HRESULT LoadAllRowsOnline();

    // Diagnostic texts, which end in OutputMessage.
    template <class... Arguments>
    void ReportMessage(const wchar_t* format, const Arguments&... arguments)
    {
        Report(FormatBSTR(format, arguments...), LongReportLength);
    }

    template <class... Arguments>
    void FormatAndReport(const wchar_t* format, const Arguments&... arguments)
    {
        Report(FormatBSTR(format, arguments...), ShortReportLength);
    }

    // The DTM's messages: xtFDT_BaseActiveXMessages.cpp

    HRESULT SendToSelf(ActiveXMessage message, const VARIANT& data);
    HRESULT OnUserLevel(const VARIANT& data);
    void NotifyAllParameters();

    // Showing: xtFDT_BaseActiveXDisplay.cpp

    std::span<Row> Rows() noexcept { return m_rows; }

    // The first such row, or null.
    Row* FindRow(ULONG id) noexcept;
    Row* FindRowOfControl(int controlId) noexcept;

    HRESULT LoadRow(Row& row);
    HRESULT ReadParameterInfo(Row& row);
    HRESULT FillEnumeration(Row& row);
    void UpdateRow(Row& row);
    HRESULT DisplayValue(Row& row, const VARIANT& value);
    HRESULT SelectEnumerationText(Row& row, const VARIANT& value);
    HRESULT SelectEnumerationValue(Row& row, const VARIANT& value);
    HRESULT GetParameterState(ULONG id, ULONG& state);
    HRESULT UpdateParameterFromDataSet(ULONG id);
    HRESULT UpdateParameterFromDevice(ULONG id);

    // S_FALSE, and a null text, when the parameter has none.
    HRESULT GetParameterUnitText(ULONG id, Bstr& text);
    HRESULT GetParameterLabelText(ULONG id, Bstr& text);
    HRESULT ShowParameterUnit(ULONG id);
    HRESULT ShowParameterLabel(ULONG id);
    ControlKind GetControlKindById(int controlId) const noexcept { return GetControlKind(FindDialogItem(controlId)); }

    // Reading and validating: xtFDT_BaseActiveXInput.cpp. A read is S_FALSE when the control shows no entry.

    HRESULT ReadParameterDisplay(Row& row, Variant& value);
    HRESULT ReadEnumerationSelection(Row& row, Variant& value);
    HRESULT ReadBitEnumeration(Row& row, Variant& value);
    HRESULT ReadValidatedEnumeration(Row& row, Variant& value, bool& valid);
    HRESULT ReadValidatedBitEnumeration(Row& row, Variant& value, bool& valid);
    HRESULT ReadControlNumber(Row& row, float& number);

    // Checks what the row shows and marks it changed or invalid.
    HRESULT ValidateParameter(ULONG id, bool& valid);
    HRESULT ValidateRow(Row& row, bool& valid) { return ValidateParameter(row.parameterId, valid); }
    HRESULT ValidateEnumerationRow(Row& row, bool& valid);
    HRESULT ValidateBitEnumerationRow(Row& row, bool& valid);

    // Remembers the control's content for UndoEdit.
    void OnControlSetFocus(HWND control);
    void UndoEdit(HWND control);

    // After the rows have been loaded into a new window, gives it what loading does not: the device's last values,
    // and the entries that the user had made in the old window and not yet applied. True when there were entries.
    bool RestoreRows();

    // Writing: xtFDT_BaseActiveXWrite.cpp. A write is S_FALSE when nothing was written.

    HRESULT WriteParameterToDataSet(ULONG id);
    HRESULT WriteParameterById(ULONG id);
    HRESULT WriteDeviceValue(ULONG id);

    // Whether the row is written to the device, with WriteParameterById, or else into the data set.
    HRESULT IsWrittenToDevice(const Row& row, bool& toDevice);
    HRESULT WriteRow(Row& row);

    // Writes the row if the user has changed it to a valid value.
    HRESULT CommitEdit(Row& row);

    // Tries every row that needs writing, and answers the first failure; S_FALSE of a write is E_FAIL here. A row that
    // was not written stays changed.
    HRESULT WriteChangedRows();

    // Asynchronous.
    HRESULT ReadParameter(Row& row);
    HRESULT WriteParameter(Row& row);

    // State: xtFDT_BaseActiveXState.cpp

    HRESULT SetRowState(Row& row, ULONG state);
    HRESULT SetParameterState(ULONG id, ULONG state);
    HRESULT SetEditMode(bool edit);

    // S_OK when no row that the user can correct is invalid.
    HRESULT FocusFirstInvalidRow();

    // The window: xtFDT_BaseActiveXWindow.cpp

    MessageResult ProcessRowMessage(const WindowMessage& message);
    bool PreTranslateDialogMessage(MSG& message) noexcept;
    bool HasDisplayControl(int controlId) const noexcept;
    void ReleaseDisplayControls();

private:
    static constexpr std::size_t ShortReportLength = 511;
    static constexpr std::size_t LongReportLength = 4095;

    // What a control showed when it got the focus.
    struct FocusSnapshot
    {
        HWND control = nullptr;
        std::optional<ControlContent> content;
        ULONG rowState = 0;
    };

    // An entry that outlives the window in which the user made it.
    struct KeptEntry
    {
        std::size_t row;
        ULONG rowState;
        std::optional<ControlContent> content{}; // of a Windows control
        Variant value{};                         // of a row display control
    };

    void Report(std::wstring_view text, std::size_t maximumLength);
    HRESULT LoadRows(bool dtmParametersOnly);
    HRESULT LoadSchemas(TextView folder);
    HRESULT Answer(ControlInfoRequest request, Variant& answer);
    HRESULT GetCyclicUpdates(Variant& answer);

    static HRESULT GetSafeArrayPair(const VARIANT& data, Variant& first, Variant& second);
    void SetDtmFlag(bool privateDialogs) noexcept { m_privateDialogs = privateDialogs; }
    HRESULT OnLanguage(const VARIANT& data);
    HRESULT OnAllowEdit(const VARIANT& data);
    HRESULT OnTransferDone(const VARIANT& data, bool concernsDialog);
    HRESULT OnParameterMessage(ActiveXMessage message, const VARIANT& pair);
    HRESULT OnParameterChanged(ULONG id);
    HRESULT RefreshParameterState(ULONG id);

    bool IsOfflineRow(const Row& row) const noexcept;
    bool IsOnlineRow(const Row& row) const noexcept;
    HRESULT LoadFromDataSet(const Row& row, ParameterOrigin origin);
    HRESULT LoadFromDevice(const Row& row);
    HRESULT TellLanguage(const Row& row, const ComPtr<IxtFDTParamGroupDisplay>& display);
    HRESULT RefreshParameter(ULONG id, const VARIANT& value, ULONG state);
    HRESULT DisplayListValue(Row& row, ParameterValueKind kind, const VARIANT& value);
    HRESULT GetParameterText(ULONG id, ULONG attribute, Bstr& text);
    HRESULT ShowParameterText(ULONG id, ULONG attribute, HWND Row::*window);

    HRESULT ReadListRow(Row& row, ParameterValueKind kind, Variant& value);
    HRESULT ReadValidatedListRow(Row& row, ParameterValueKind kind, Variant& value, bool& valid);
    HRESULT CompareWithDevice(const Row& row, const VARIANT& value, ULONG& state);
    void OnValueEntered(Row& row);
    HRESULT OnHostedValueEntered(int controlId, const VARIANT& id);
    bool OnControlKillFocus(int controlId);
    HRESULT ReadValueToWrite(ULONG id, Variant& value);
    HRESULT WriteRow(Row& row, bool& toDevice);
    void KeepEntries();
    void DropKeptEntry(ULONG id);

    bool MayEdit() const noexcept;
    HRESULT LockRows(bool exceptDtmParameters);

    void FindRowWindows() noexcept;
    void CreateRowMarkers() noexcept;
    ComPtr<IxtFDTParamGroupDisplay> DisplayControlOf(const Row& row) const noexcept;
    MessageResult OnRowCommand(const WindowMessage& message);
    MessageResult OnCtlColor(const WindowMessage& message);

    std::vector<Row> m_rows; // never resized: a Row& stays valid through any call
    CxtFDTXMLHandlerImpl m_xmlHandler;
    DtmParameters m_parameters;
    OutsidePtr<IFdtContainer> m_container;

    DtmState m_dtmState = DtmState::Uninitialized;
    DialogState m_dialogState = DialogState::New;
    ULONG m_dialogType = DIALOG_TYPE_OFFLINE;
    LCID m_language = DefaultLanguage;
    UserLevel m_userLevel = UserLevel::Observer;
    std::wstring m_filesPath;
    bool m_privateDialogs = false;
    bool m_editingBlocked = false;
    bool m_editMode = true;
    bool m_modified = false;

    bool m_loading = false;
    bool m_displaying = false;
    int m_languageTarget = 0;    // the hosted control that was told the language last
    HWND m_rowsDialog = nullptr; // the dialog in which the rows' windows were found
    FocusSnapshot m_focus;
    std::vector<KeptEntry> m_keptEntries; // while there is no window
};
