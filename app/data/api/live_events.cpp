#include "data/api/live_events.h"

// Placeholder until the stream itself lands: never connects.
LiveEvents::LiveEvents(ApiClient *, QObject *parent) : QObject(parent) {}
LiveEvents::~LiveEvents() = default;
void LiveEvents::start() {}
void LiveEvents::stop() {}
void LiveEvents::dispose() { emit closed(); }
bool LiveEvents::isRunning() const { return false; }
bool LiveEvents::isConnected() const { return false; }
