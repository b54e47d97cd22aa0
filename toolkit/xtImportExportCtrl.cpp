#include "toolkit/xtImportExportCtrl.h"

#include "foundation/Streams.h"
#include "foundation/Xml.h"
#include "parameters/ParameterAccess.h"
#include "platform/File.h"
#include "toolkit/ResourceIds.h"

#include <map>

namespace
{

// The file is the stream that IDtmImportExport writes: a counted text, which is no XML file.
constexpr wchar_t FileExtension[] = L"par";

using Values = std::map<ULONG, Variant>;

// The DTM itself takes any well-formed document, and then imports nothing.
bool HoldsExport(std::span<const BYTE> content)
{
    const auto stream = MakeMemoryStream(content);
    XmlDocument document;
    return SUCCEEDED(CreateXMLDocument(StreamReader(stream.get()).ReadString(), document)) &&
           XPathNodeExists(document.get(), L"PARAMETERS/Parameter");
}

HRESULT ReadValues(IUnknown* dtm, Values& values)
{
    std::vector<ULONG> ids;
    RETURN_IF_FAILED(ReadParameterIds(dtm, ids));
    for (const ULONG id : ids)
        RETURN_IF_FAILED(ReadParameterAttribute(dtm, id, ParInfoAttribute::Value, values[id]));
    return S_OK;
}

// An import marks nothing. Without the marks the frame application would neither save it nor pass it on.
HRESULT MarkChanges(IUnknown* dtm, const Values& before)
{
    Values after;
    RETURN_IF_FAILED(ReadValues(dtm, after));
    for (const auto& [id, value] : before)
    {
        ULONG flags = 0;
        if (!VariantEquals(value, after[id]) &&
            SUCCEEDED(ReadParameterAttribute(dtm, id, ParInfoAttribute::Flags, flags)))
            WriteParameterAttribute(dtm, id, ParInfoAttribute::Flags, Variant(flags | ParameterFlags::ChangedInDtm));
    }
    const auto storage = QueryAs<IxtFdtStorageState>(dtm);
    return storage ? storage->SetModified(TRUE) : E_NOINTERFACE;
}

HRESULT ImportContent(const ComPtr<IDtmImportExport>& dtm, std::span<const BYTE> content)
{
    Values before;
    RETURN_IF_FAILED(ReadValues(dtm.get(), before));
    VARIANT_BOOL imported = VARIANT_FALSE;
    dtm->Import(MakeMemoryStream(content).get(), &imported);

    // Also after a failure, which can come when the values are already in.
    RETURN_IF_FAILED(MarkChanges(dtm.get(), before));
    return imported ? S_OK : E_FAIL;
}

HRESULT ExportFile(const ComPtr<IDtmImportExport>& dtm, TextView path)
{
    RETURN_HR_IF(E_NOINTERFACE, !dtm);
    const auto stream = MakeMemoryStream();
    VARIANT_BOOL exported = VARIANT_FALSE;
    RETURN_IF_FAILED(dtm->Export(stream.get(), &exported));
    RETURN_HR_IF(E_FAIL, !exported);
    Variant content;
    RETURN_IF_FAILED(StreamToSafeArray(stream.get(), content));
    return WriteWholeFile(path, ElementsOf<BYTE>(content));
}

bool IsValid(const ComPtr<IDtmDiagnosis>& dtm)
{
    VARIANT_BOOL valid = VARIANT_FALSE;
    return dtm && SUCCEEDED(dtm->Verify(&valid)) && valid;
}

} // namespace

CxtImportExportCtrl::CxtImportExportCtrl() : CDtmFunctionControl(CLSID_xtImportExportCtrl, IDD_IMPORT_EXPORT) {}

void CxtImportExportCtrl::Refresh()
{
    ShowText(IDC_FILE_LABEL, ToolkitMessage::FileLabel);
    ShowText(IDC_BROWSE, ToolkitMessage::BrowseButton);
    ShowText(IDC_IMPORT, ToolkitMessage::ImportButton);
    ShowText(IDC_EXPORT, ToolkitMessage::ExportButton);
    EnableItem(IDC_BROWSE, PrivateDialogsEnabled());
    EnableItem(IDC_IMPORT, !EditRefusal());
    EnableItem(IDC_EXPORT, !AccessRefusal());
}

void CxtImportExportCtrl::OnButton(int id)
{
    if (id == IDC_BROWSE)
        Browse();
    if (id != IDC_IMPORT && id != IDC_EXPORT)
        return;

    OutputMessage(nullptr);
    const std::wstring path = WindowText(Item(IDC_FILE_NAME));
    if (path.empty())
        ShowOutcome(ToolkitMessage::FileNameMissing);
    else if (id == IDC_IMPORT)
        ShowOutcome(Import(path));
    else if (!FileExists(path) || AskUser(ToolkitMessage::ReplaceFileQuestion, MB_YESNO | MB_DEFBUTTON2) == IDYES)
        ShowOutcome(Export(path));
}

void CxtImportExportCtrl::Browse()
{
    const HWND owner = GetAncestor(Handle(), GA_ROOT);
    if (const auto path = ChooseFile(owner, FileUse::OpenOrSave, FileExtension, WindowText(Item(IDC_FILE_NAME))))
        SetWindowTextW(Item(IDC_FILE_NAME), path->c_str());
}

ToolkitMessage CxtImportExportCtrl::Import(TextView path)
{
    if (const auto refusal = EditRefusal())
        return *refusal;
    std::vector<BYTE> content;
    if (FAILED(ReadWholeFile(path, content)))
        return ToolkitMessage::ImportUnreadable;
    if (!HoldsExport(content))
        return ToolkitMessage::ImportNoExport;

    const auto dtm = Dtm().As<IDtmImportExport>();
    if (FAILED(EditDataSet([&] { return ImportContent(dtm, content); })))
        return ToolkitMessage::ImportFailed;
    return IsValid(dtm.As<IDtmDiagnosis>()) ? ToolkitMessage::ImportDone : ToolkitMessage::ImportDoneInvalid;
}

ToolkitMessage CxtImportExportCtrl::Export(TextView path)
{
    if (const auto refusal = AccessRefusal())
        return *refusal;
    return SUCCEEDED(ExportFile(Dtm().As<IDtmImportExport>(), path)) ? ToolkitMessage::ExportDone
                                                                     : ToolkitMessage::ExportFailed;
}
