#include "toolkit/xtFrameControl.h"

#include "foundation/LocalizedText.h"
#include "interfaces/DtmStates.h"
#include "toolkit/ResourceIds.h"

namespace
{

struct Field
{
    StatusItem item;
    int controlId;
};

constexpr Field Fields[] = {
    {StatusItem::Connection, IDC_STATUS_CONNECTION},
    {StatusItem::DataSource, IDC_STATUS_DATA_SOURCE},
    {StatusItem::DataSet, IDC_STATUS_DATA_SET},
};

constexpr int FieldGap = 2;

struct Wording
{
    constexpr Wording(StatusItem item, auto value, ToolkitMessage text)
        : item(item), value(static_cast<LONG>(value)), text(text)
    {
    }

    StatusItem item;
    LONG value;
    ToolkitMessage text;
};

constexpr Wording Wordings[] = {
    {StatusItem::Connection, ConnectionStatus::Disconnected, ToolkitMessage::StatusDisconnected},
    {StatusItem::Connection, ConnectionStatus::Connecting, ToolkitMessage::StatusConnecting},
    {StatusItem::Connection, ConnectionStatus::Connected, ToolkitMessage::StatusConnected},
    {StatusItem::Connection, ConnectionStatus::Disconnecting, ToolkitMessage::StatusDisconnecting},
    {StatusItem::DataSource, DataSourceStatus::DataSet, ToolkitMessage::StatusOfflineData},
    {StatusItem::DataSource, DataSourceStatus::DataSetLocked, ToolkitMessage::StatusOfflineDataLocked},
    {StatusItem::DataSource, DataSourceStatus::Device, ToolkitMessage::StatusOnlineData},
    {StatusItem::DataSource, DataSourceStatus::DeviceLocked, ToolkitMessage::StatusOnlineDataLocked},
    {StatusItem::DataSource, DataSourceStatus::Mixed, ToolkitMessage::StatusMixedData},
    {StatusItem::DataSource, DataSourceStatus::MixedLocked, ToolkitMessage::StatusMixedDataLocked},
    {StatusItem::DataSet, DataSetState::Default, ToolkitMessage::StatusDefaultValues},
    {StatusItem::DataSet, DataSetState::ValidModified, ToolkitMessage::StatusModified},
    {StatusItem::DataSet, DataSetState::InvalidModified, ToolkitMessage::StatusInvalid},
    {StatusItem::DataSet, DataSetState::AllDataLoaded, ToolkitMessage::StatusLoaded},
};

} // namespace

CxtFrameControl::CxtFrameControl() : COleControl(CLSID_xtFrameControl, LIBID_XTFDTDISPLAY4Lib, IDD_FRAME_STATUS) {}

STDMETHODIMP CxtFrameControl::SetState(LONG code, LONG value)
try
{
    const auto [state, isNew] = m_states.try_emplace(static_cast<StatusItem>(code), value);
    if (isNew || std::exchange(state->second, value) != value)
        ShowFields();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFrameControl::SetTranslation(IUnknown* translation, VARIANT_BOOL* ok)
try
{
    RETURN_HR_IF(E_POINTER, !ok);
    *ok = VARIANT_TRUE;
    m_translation = translation;
    ShowFields();
    return S_OK;
}
CATCH_RETURN()

MessageResult CxtFrameControl::ProcessWindowMessage(const WindowMessage& message)
{
    if (message.id == WM_INITDIALOG)
        ShowFields();
    if (message.id == WM_INITDIALOG || message.id == WM_SIZE)
        LayOutFields();
    return COleControl::ProcessWindowMessage(message);
}

void CxtFrameControl::LayOutFields()
{
    const auto [width, height] = ClientSize(Handle());
    const int pitch = (width - FieldGap) / std::ssize(Fields);
    int x = FieldGap;
    for (const Field& field : Fields)
    {
        PlaceWindowIf(true, Item(field.controlId), RectAt(x, FieldGap, pitch - FieldGap, height - 2 * FieldGap));
        x += pitch;
    }
}

void CxtFrameControl::ShowFields()
{
    for (const Field& field : Fields)
        SetWindowTextW(Item(field.controlId), (L' ' + TextOf(field.item)).c_str());
}

std::wstring CxtFrameControl::TextOf(StatusItem item) const
{
    const auto state = m_states.find(item);
    for (const Wording& wording : Wordings)
    {
        if (state != m_states.end() && wording.item == item && wording.value == state->second)
            return LocalizedMessage(m_translation.get(), wording.text);
    }
    return {};
}
