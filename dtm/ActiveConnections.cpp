/*
 * Looks for channels of the DTM with active connections, asks the user whether to end them, and
 * then ends them channel by channel. The question comes at most once, and not at all when nothing
 * is connected. Each channel is checked again after the answer, since connections may have ended
 * while the question was open.
 */
#include "dtm/ActiveConnections.h"

#include "dtm/UserQuestion.h"
#include "foundation/FdtVariant.h"
#include "interfaces/ActiveXMessages.h"
#include "interfaces/Toolkit.h"
#include "platform/Event.h"

#include <algorithm>

namespace
{

// In milliseconds and for each channel: three channels that do not finish can hold the caller for
// three minutes.
constexpr DWORD DisconnectWait = 60'000;

using Channel = ComPtr<IxtFdtChannelObject>;

std::vector<Channel> ChannelsOf(DtmCore& dtm)
{
    const auto owner = dtm.Query<IDtmChannel>();
    ComPtr<IFdtChannelCollection> collection;
    LONG count = 0;
    if (!owner || FAILED(owner->GetChannels(collection.put())) || !collection || FAILED(collection->get_Count(&count)))
        return {};

    std::vector<Channel> channels;
    // The collection counts from 1. A missing item ends the loop and keeps the channels found so
    // far, while an item without the toolkit interface is just left out.
    for (LONG index = 1; index <= count; ++index)
    {
        Variant key(index);
        ComPtr<IFdtChannel> item;
        if (FAILED(collection->get_Item(&key, item.put())) || !item)
            break;
        if (auto channel = item.As<IxtFdtChannelObject>())
            channels.push_back(std::move(channel));
    }
    return channels;
}

bool HasActiveConnections(const Channel& channel)
{
    Variant answer;
    ULONG count = 0;
    return SUCCEEDED(channel->GetActiveConnections(answer.put())) && SUCCEEDED(VariantToULONG(answer, count)) &&
           count > 0;
}

void EndConnections(const Channel& channel)
{
    // The channel gets the handle as a number. The event is local, so the handle is valid only
    // until this function returns.
    const CEventHandle ended;
    if (SUCCEEDED(channel->OnChannelEvent(Variant(AXMSG_END_CONNECTIONS), Variant(ended.ToNumber()))))
        WaitWithMessageLoop(ended.get(), DisconnectWait);
}

} // namespace

bool CheckActiveConnections(DtmCore& dtm)
{
    const std::vector<Channel> channels = ChannelsOf(dtm);
    if (std::ranges::none_of(channels, HasActiveConnections))
        return true;

    // Starts as a refusal, so a question that sets no answer keeps the connections.
    LONG answer = IDNO;
    AskUser(dtm, ToolkitMessage::ActiveConnectionsQuestion, ToolkitMessage::ActiveConnectionsCaption,
            MB_YESNO | MB_ICONEXCLAMATION, answer);
    if (answer == IDNO)
        return false;

    for (const Channel& channel : channels)
        if (HasActiveConnections(channel))
            EndConnections(channel);
    return true;
}
