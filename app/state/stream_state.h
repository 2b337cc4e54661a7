#pragma once

#include <QString>

// Where a watched stream stands: still waiting for its first value, holding
// one, and the error of its last emission ("" when it had none).
struct StreamState {
    bool loading = true;
    bool hasValue = false;
    QString error;

    // A derived entry starts with a value (possibly empty) instead of loading.
    static StreamState initial(bool derived) { return {!derived, derived, {}}; }

    // Takes the new state; answers whether anything changed.
    bool update(bool nextLoading, bool nextHasValue, const QString &nextError) {
        if (nextLoading == loading && nextHasValue == hasValue && nextError == error)
            return false;
        loading = nextLoading;
        hasValue = nextHasValue;
        error = nextError;
        return true;
    }
};
