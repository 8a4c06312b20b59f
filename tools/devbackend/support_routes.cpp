// GET /api/tickets and POST /api/feedback/store.
#include "devbackend/account_store.h"
#include "devbackend/route_support.h"
#include "devbackend/routes.h"

#include <string>

namespace devbackend {

namespace {

// Both the customer's message and the staff reply sit in one thread: the first carries the
// caller's own `account.id` with `is_admin` 0, the second user 1 with `is_admin` 1. The flags are
// numbers, not booleans. `ordered_json` keeps the keys in the order written here.
nlohmann::ordered_json demoTickets(const Account &account)
{
    return nlohmann::ordered_json::array({nlohmann::ordered_json{
        {"id", 101},
        {"subject", "Cannot connect from the hotel Wi-Fi"},
        {"status", "answered"},
        {"priority", "normal"},
        {"created_at", "2026-11-02T09:14:00Z"},
        {"messages",
         nlohmann::ordered_json::array({
             nlohmann::ordered_json{{"id", 1001},
                                    {"user_id", account.id},
                                    {"is_admin", 0},
                                    {"message", "The app stays on connecting at my hotel."},
                                    {"created_at", "2026-11-02T09:14:00Z"},
                                    {"attachments", nlohmann::ordered_json::array()}},
             nlohmann::ordered_json{{"id", 1002},
                                    {"user_id", 1},
                                    {"is_admin", 1},
                                    {"message", "Please try the fastest location; some networks block one port."},
                                    {"created_at", "2026-11-02T10:02:00Z"},
                                    {"attachments", nlohmann::ordered_json::array()}},
         })},
    }});
}

CannedResponse tickets(const RouteContext &context)
{
    // The account is looked up and used inside one callback, so the pointer into the state data is
    // not carried outside it. The lambda's return type is deduced, so both branches must return
    // the same type.
    return context.state.with([&](StateData &data) {
        const Account *account = accountOfRequest(data, context.request);
        if (!account) {
            return messageReply(401, "Unauthenticated.");
        }
        // An account with another email still gets 200, with `tickets` as an empty array rather
        // than null or a missing key.
        const bool demo = account->email == kDemoEmail;
        return jsonReply(200, nlohmann::ordered_json{
                                  {"status", true},
                                  {"tickets", demo ? demoTickets(*account) : nlohmann::ordered_json::array()},
                              });
    });
}

CannedResponse feedback(const RouteContext &context)
{
    // Only a bool leaves the callback, so the body is parsed without holding on to the state. This
    // test comes first: an unauthenticated caller gets 401 even when the body is invalid too.
    const bool signedIn =
        context.state.with([&](StateData &data) { return accountOfRequest(data, context.request) != nullptr; });
    if (!signedIn) {
        return messageReply(401, "Unauthenticated.");
    }
    const auto body = jsonBody(context.request);
    // `!body` must stay first, because the other tests dereference it. One empty field is enough
    // for the 422, and the same message answers every case.
    if (!body || textMember(*body, "email").empty() || textMember(*body, "subject").empty()
        || textMember(*body, "message").empty()) {
        return jsonReply(422, nlohmann::ordered_json{{"status", false},
                                                     {"message", "The email, subject and message are required."}});
    }
    // The handler only validates: nothing from the body is kept in the state, so repeated posts
    // get the same 201.
    return jsonReply(201, nlohmann::ordered_json{{"status", true}, {"message", "Thank you, we will be in touch."}});
}

} // namespace

void addSupportRoutes(RouteTable &table)
{
    table.add("GET", "/api/tickets", tickets);
    table.add("POST", "/api/feedback/store", feedback);
}

} // namespace devbackend
