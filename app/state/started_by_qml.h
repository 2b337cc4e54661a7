#pragma once

#include <QQmlParserStatus>

class AppState;

// The start-up of a state that QML makes: once QML has set its properties,
// it starts on the application's state (null when there is none). start()
// acts once, so a test that started the state on its own first keeps it.
class StartedByQml : public QQmlParserStatus {
public:
    void classBegin() override {}
    void componentComplete() override;

    virtual void start(AppState *state) = 0;
};
