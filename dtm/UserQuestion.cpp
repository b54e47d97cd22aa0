/*
 * Puts a localized question to the user through the DTM's control container.
 */
#include "dtm/UserQuestion.h"

#include "foundation/LocalizedText.h"
#include "interfaces/Toolkit.h"

HRESULT AskUser(DtmCore& dtm, ToolkitMessage question, ToolkitMessage caption, ULONG style, LONG& answer)
{
    const auto container = dtm.Query<IxtFdtActiveXContainer>();
    // S_FALSE passes SUCCEEDED, so a caller that tests only for failure must preset the answer.
    RETURN_HR_IF(S_FALSE, !container);
    const Bstr text(LocalizedMessage(dtm.GetUnknown(), question));
    const Bstr title(LocalizedMessage(dtm.GetUnknown(), caption));
    return container->ShowUserMessage(text.get(), title.get(), Variant(style), &answer);
}
