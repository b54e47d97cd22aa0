#pragma once

#include "platform/Bstr.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

#include <vector>

struct SExtDocument
{
    enum class Classification
    {
        None = 0,
        Help = 1,
        TechnicalDocumentation = 2,
        OrderingInformation = 3,
        Miscellaneous = 4,
    };

    enum class Kind
    {
        File = 1,
        Url = 2,
        Program = 3,
        Bitmap = 4,
        Icon = 5,
    };

    enum class GraphicState
    {
        None = 0,
        Device = 1,
        Diagnosis = 2,
        Oem = 3,
    };

    std::wstring label{};
    std::wstring help{};
    Classification classification = Classification::None;
    int languageId = 0;
    Kind kind = Kind::File;
    std::wstring path{};
    GraphicState graphicState = GraphicState::None;
    std::wstring parameters{}; // of a program
    std::wstring deviceType{}; // empty for every device type, except for an icon
};

// Manuals and pictures of the device, as fragments for the FDT 1.2.1 information document. The QMR07 has none so far.
class CxtFDT_ExtDocumentMgr : public ToolkitDual<IxtFdtExtDocument>
{
public:
    using Interfaces = InterfaceList<IxtFdtExtDocument>;

    CxtFDT_ExtDocumentMgr() = default;
    explicit CxtFDT_ExtDocumentMgr(std::vector<SExtDocument> documents) : m_documents(std::move(documents)) {}

    STDMETHODIMP GetDtmDocuments(BSTR* fragments, BSTR deviceType) override;
    STDMETHODIMP GetDeviceBitmaps(BSTR* fragments, BSTR deviceType) override;
    STDMETHODIMP GetDeviceIcons(BSTR* fragments, BSTR deviceType) override;

    // Empty for a value without a name.
    static TextView GetClassificationName(SExtDocument::Classification classification) noexcept;

private:
    std::vector<SExtDocument> m_documents;
};
