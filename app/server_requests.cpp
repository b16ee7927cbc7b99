/*
 * Passes the game's requests to the engine's HTTP client and keeps a record of what became of
 * each. The public senders differ in address, owner and body, and all meet in dispatch. That adds
 * a pending record, wraps the handler so that its answer updates the record, and picks the client
 * call.
 */
#include "app/server_requests.h"

#include "engine/director.h"
#include "engine/log.h"

namespace zabolin {

const char* fateName(ReplyFate fate) {
    switch (fate) {
        case ReplyFate::Pending:
            return "pending";
        case ReplyFate::Handled:
            return "handled";
        case ReplyFate::Ignored:
            return "ignored";
        case ReplyFate::Dropped:
            return "dropped";
    }
    return "?";
}

ServerRequests& ServerRequests::shared() {
    static ServerRequests requests;
    return requests;
}

// An empty base must stay empty, because online() tests for that; "host/api" becomes "host/api/",
// so that paths can simply be appended.
void ServerRequests::setBase(const std::string& base) {
    base_ = base;
    if (!base_.empty() && base_.back() != '/') base_ += '/';
}

void ServerRequests::send(const std::string& pathAndQuery, zb::Scene* owner, Handler handler) {
    dispatch(base_ + pathAndQuery, pathAndQuery, owner, true, std::move(handler));
}

void ServerRequests::sendDetached(const std::string& pathAndQuery, Handler handler) {
    dispatch(base_ + pathAndQuery, pathAndQuery, nullptr, false, std::move(handler));
}

void ServerRequests::postDetached(const std::string& pathAndQuery, std::string body,
                                  Handler handler) {
    dispatch(base_ + pathAndQuery, pathAndQuery, nullptr, false, std::move(handler),
             std::move(body));
}

// With the base "host/api/", the address "host/api/a.png" is noted as "a.png".
void ServerRequests::sendAddress(const std::string& url, zb::Scene* owner, Handler handler) {
    // Our own server's addresses are noted like the others; anyone else's whole.
    const std::string noted = url.rfind(base_, 0) == 0 ? url.substr(base_.size()) : url;
    dispatch(url, noted, owner, true, std::move(handler));
}

void ServerRequests::dispatch(const std::string& url, const std::string& noted, zb::Scene* owner,
                              bool owned, Handler handler, std::optional<std::string> postBody) {
    // A request refused here leaves no record, and its handler is not called.
    zb::Director* d = zb::Director::get();
    zb::Http* http = d ? d->http() : nullptr;
    // Offline, or a run without the network (a replay, some tests): nothing goes out.
    if (!http || !online()) return;
    // An index still holds when the vector grows and moves its elements, where a reference would
    // dangle. The bounds check covers a reply that comes after clear() has emptied the list.
    const size_t index = records_.size();
    records_.push_back({noted, ReplyFate::Pending, postBody.has_value()});
    // The records outlive every scene; the callbacks find their entry by index.
    auto fate = [this, index](ReplyFate f) {
        if (index < records_.size()) records_[index].fate = f;
    };
    auto onReply = [fate, handler = std::move(handler)](const zb::HttpReply& reply) {
        // The handler runs first and its answer sets the fate; an empty handler counts as ignoring
        // the reply.
        fate(handler && handler(reply) ? ReplyFate::Handled : ReplyFate::Ignored);
    };
    // Only the owned GET passes a drop callback, so a detached request can never be recorded as
    // dropped.
    if (postBody)
        http->postDetached(url, std::move(*postBody), std::move(onReply));
    else if (owned)
        http->get(url, owner, std::move(onReply), [fate] { fate(ReplyFate::Dropped); });
    else
        http->getDetached(url, std::move(onReply));
}

}  // namespace zabolin
