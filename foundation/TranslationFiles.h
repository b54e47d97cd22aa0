#pragma once

// The translation file of the data folder, and the language files beside it. A language file repeats the structure of
// the translation file with its own language code.

#include "foundation/Xml.h"

inline constexpr wchar_t TranslationFileName[] = L"QMR07_R20A_Translation.xml";

// False for a file that cannot be read, is no XML or has a document type declaration.
bool LoadXMLFile(TextView path, IXMLDOMDocument2& document);

// The names and bytes of a folder's XML files: all that the translation made from them depends on.
using TranslationSources = std::vector<std::pair<std::wstring, std::string>>;
TranslationSources ReadTranslationSources(TextView folder);

// Beside each English element of the translation, puts the element that the file has at the same node path.
// S_FALSE when the file does not load or has none.
HRESULT MergeTranslationFile(TextView path, IXMLDOMDocument2& translation);

// The node path: element names from the root down, each with the attributes that tell it from its siblings, such as
// "/localization/DTM/ParameterList/Parameter[@parId='1000']/Name".
HRESULT BuildNodeXPath(IXMLDOMNode* node, Bstr& path);
