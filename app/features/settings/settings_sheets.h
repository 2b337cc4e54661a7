#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QQuickItem>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The settings tab's small dialogs, opened as adaptive sheets over `context`.
// Each completes with none when cancelled or dismissed; their fields go with
// the sheet.
namespace settings_sheets {

inline constexpr double choiceSheetWidth = 380;
inline constexpr double askSheetWidth = 420;

// An action sheet: one action per label, then "Cancel"; the value of the
// chosen action.
QCoro::Task<std::optional<int>> choose(QQuickItem *context, QString title, QStringList labels, QList<int> values);

// One text field (no autocorrection; `type` "email" offers the e-mail
// keyboard), "Cancel" and the default "OK": the trimmed text when OK was
// chosen and it is not empty.
QCoro::Task<std::optional<QString>> ask(QQuickItem *context, QString title, QString placeholder,
                                        QString initial = QString(), QString type = QString());

// "Change password": the current and the new password, both as typed.
QCoro::Task<std::optional<std::pair<QString, QString>>> askPasswords(QQuickItem *context);

}  // namespace settings_sheets
