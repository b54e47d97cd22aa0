#pragma once

// What the client, the protocol objects and the connection all ask the parameter model.

#include "foundation/Xml.h"
#include "interfaces/Toolkit.h"

// Parses the address of a parameter, into the document that is there if any. E_FAIL for one that is no XML.
HRESULT LoadAddressInformation(IxtFdtParameterHandler4& handler, const VARIANT& id, XmlDocument& address);

// E_UNEXPECTED when the handler answers with another type than it should.
HRESULT IsDeviceParameter(IxtFdtParameterHandler4& handler, const VARIANT& id, bool& isDevice);

// The ids of a parameter list, as a VT_LIST or empty. E_FAIL when there is no such list.
HRESULT ReadListItems(IUnknown* dtm, const VARIANT& list, Variant& items);
