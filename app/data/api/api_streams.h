#pragma once

class ApiClient;
class QNetworkAccessManager;

namespace api_streams {

// The long-lived requests (the event stream, uploads) each get a manager of
// their own, made on first use and owned by the ApiClient: Qt opens at most
// six connections per host and manager, and these must never hold up the
// ordinary requests.
QNetworkAccessManager *eventsManager(ApiClient *api);
QNetworkAccessManager *uploadsManager(ApiClient *api);

}  // namespace api_streams
