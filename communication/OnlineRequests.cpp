#include "communication/OnlineRequests.h"

bool IsUserAboveObserver(const DtmCore& dtm)
{
    return dtm.CurrentUserLevel() > UserLevel::Observer;
}

bool AcceptsOnlineRequests(const DtmCore& dtm)
{
    const DtmState state = dtm.State();
    return state == DtmState::CommunicationSet || state == DtmState::GoingOnline || state == DtmState::Online;
}

bool ConnectFirst(DtmCore& dtm)
{
    if (!IsUserAboveObserver(dtm) || !AcceptsOnlineRequests(dtm))
        return false;
    if (dtm.State() == DtmState::CommunicationSet && FAILED(dtm.ConnectAndWait()))
        return false;
    dtm.WaitForOnlineEvent();
    return true;
}
