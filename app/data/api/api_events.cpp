/*
 * Opens the live event stream and gives each long-lived kind of request its own network manager.
 * openEvents refreshes the access token if needed, starts the GET and returns the reply once its
 * headers show a 200. On any other outcome it throws, and the caller gets no reply to clean up.
 */
#include "data/api/api_client.h"
#include "data/api/api_streams.h"
#include "data/api/live_events.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

namespace {

QNetworkAccessManager *ownManager(ApiClient *api, const QString &name) {
    // The object name is the lookup key, so repeated calls share one manager per name instead of
    // adding another child.
    if (auto *found = api->findChild<QNetworkAccessManager *>(name, Qt::FindDirectChildrenOnly))
        return found;
    auto *manager = new QNetworkAccessManager(api);
    manager->setObjectName(name);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return manager;
}

}  // namespace

namespace api_streams {

QNetworkAccessManager *eventsManager(ApiClient *api) { return ownManager(api, QStringLiteral("marrowby.events")); }
QNetworkAccessManager *uploadsManager(ApiClient *api) { return ownManager(api, QStringLiteral("marrowby.uploads")); }

}  // namespace api_streams

QCoro::Task<QNetworkReply *> ApiClient::openEvents() {
    co_await _ensureFreshAccess();

    // The standard headers in their order, "Accept" changed in place.
    QNetworkRequest request(uri(QStringLiteral("/api/events")));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : _headers())
        request.setRawHeader(name, name == "Accept" ? QByteArray("text/event-stream") : value);

    // The pointer clears itself if the reply is deleted during the wait below, which the null
    // check then catches.
    QPointer<QNetworkReply> reply = api_streams::eventsManager(this)->get(request);
    // Read as it comes; while the loop is busy, at most this much is held.
    reply->setReadBufferSize(EventStreamParser::maxEventBytes);
    // A negative timeout means no limit, so the result, false only on a time-out, can be ignored.
    co_await _waitForHeaders(reply, std::chrono::milliseconds(-1));
    if (!reply)
        throw NetworkException(QNetworkReply::OperationCanceledError, QStringLiteral("request cancelled"));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const NetworkException failure(reply->error(), reply->errorString());
        reply->deleteLater();
        throw failure;
    }
    // Redirects are not followed, so a 302 also ends here.
    if (status.toInt() != 200) {
        reply->deleteLater();
        throw ApiException(status.toInt(), QStringLiteral("events"), QStringLiteral("Live updates unavailable."));
    }
    co_return reply.data();
}
