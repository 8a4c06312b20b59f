#include "app/servers/background_parse.h"

#include "app/servers/catalogue_parser.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace servers {

namespace {

// Runs on the worker thread.
ParsedServerList parseAnswer(const backend::HttpResponse &response)
{
    const backend::BodyText body = response.bodyText();
    if (!body.ok()) {
        return ParsedServerList::rejected(body.error);
    }
    return parseServerListBody(body.text.toUtf8());
}

} // namespace

QCoro::Task<ParsedServerList> parseServerListInBackground(backend::HttpResponse response)
{
    QFuture<ParsedServerList> parsing =
        QtConcurrent::run([response = std::move(response)] { return parseAnswer(response); });
    // The awaiter watches the future from this thread, so the result is handed over here.
    ParsedServerList parsed = co_await parsing;
    co_return parsed;
}

} // namespace servers
