/*
 * Turns QML's completion callback into start() with the shared AppState.
 */
#include "state/started_by_qml.h"

#include "state/providers.h"

void StartedByQml::componentComplete() { start(AppState::instance()); }
