#pragma once

// The translation file of the data folder, and the language files beside it. A language file repeats the structure of
// the translation file with its own language code.

#include "foundation/Xml.h"

inline constexpr wchar_t TranslationFileName[] = L"QMR07_R20A_Translation.xml";

// The names and bytes of a folder's files, empty for those that do not begin like XML: all that the translation made
// from them depends on.
using TranslationSources = std::vector<std::pair<std::wstring, std::string>>;
TranslationSources ReadTranslationSources(TextView folder);

// False for bytes that are no XML or have a document type declaration.
bool LoadXMLBytes(std::string_view bytes, IXMLDOMDocument2& document);

// Beside each English element of the translation, puts the elements of other languages that the language document has
// at the same node path, unless the translation has their language there already. False when it puts none. The elements
// that moved go on pointing into the language document, at its namespace declarations among other things, so that
// document has to outlive the translation.
bool MergeTranslationFile(IXMLDOMDocument2& language, IXMLDOMDocument2& translation);

// The node path: element names from the root down, each with the attributes that tell it from its siblings, such as
// "/localization/DTM/ParameterList/Parameter[@parId='1000']/Name".
HRESULT BuildNodeXPath(IXMLDOMNode* node, Bstr& path);
